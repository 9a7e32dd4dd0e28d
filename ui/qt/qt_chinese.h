// Qt's own texts (a box's standard buttons, the edit box's menu, the
// toolkit's dialogs) in Chinese, as every text around them is: Qt's own
// translation, Debian's qt6-translations-l10n, from where Qt keeps its
// translations.
#pragma once

#include <QLocale>
#include <QString>

class QTranslator;

namespace korvane {

// The translation's name for `locale`: a Traditional Chinese locale's own
// ("qtbase_zh_TW"), and Simplified Chinese ("qtbase_zh_CN") for any other,
// C, POSIX and English included, since the console's texts are Simplified
// Chinese whatever the locale: a box never mixes languages.
QString QtTranslationFor(const QLocale& locale);

// Loads the system locale's translation into `translator`, which must outlive
// the application, and installs it. False when the file is missing: Qt's
// texts then stay English.
bool InstallQtChinese(QTranslator& translator);

}  // namespace korvane
