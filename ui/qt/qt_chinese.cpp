#include "qt_chinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace korvane {

QString QtTranslationFor(const QLocale& locale) {
  const bool traditional =
      locale.language() == QLocale::Chinese &&
      (locale.script() == QLocale::TraditionalChineseScript ||
       locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong ||
       locale.territory() == QLocale::Macao);
  return traditional ? QStringLiteral("qtbase_zh_TW") : QStringLiteral("qtbase_zh_CN");
}

bool InstallQtChinese(QTranslator& translator) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QString name = QtTranslationFor(QLocale::system());
  // A Traditional Chinese translation may be left out of a trimmed Qt; the
  // Simplified one still beats English.
  if (!translator.load(name, folder) && !translator.load(QStringLiteral("qtbase_zh_CN"), folder)) {
    return false;
  }
  return QCoreApplication::installTranslator(&translator);
}

}  // namespace korvane
