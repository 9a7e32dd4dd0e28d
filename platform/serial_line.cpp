#include "platform/serial_line.h"

#include "line_kinds.h"
#include "platform/network_name.h"

namespace korvane {

namespace {

// Opens each name as the kind of line it names, and is that line until the
// next Open: whoever holds it never learns which kind it is.
class PickingLine final : public SerialLine {
 public:
  std::optional<SystemError> Open(const std::string& device) override {
    line_->Close();
    line_ = IsNetworkName(device) ? network_.get() : device_.get();
    auto error = line_->Open(device);
    name_ = error ? std::string() : device;
    return error;
  }
  void Close() override { line_->Close(); }
  bool IsOpen() const override { return line_->IsOpen(); }
  std::optional<SystemError> ReadSettings() override { return line_->ReadSettings(); }
  std::optional<SystemError> WriteSettings() override { return line_->WriteSettings(); }
  Offer OfferByte(std::uint8_t byte) override { return line_->OfferByte(byte); }
  std::optional<SystemError> WaitForRoom(std::chrono::milliseconds timeout) override {
    return line_->WaitForRoom(timeout);
  }
  std::size_t QueuedBytes() override { return line_->QueuedBytes(); }
  void Poll() override { line_->Poll(); }
  bool TellsQueue() const override { return line_->TellsQueue(); }
  std::optional<SystemError> DiscardQueued() override { return line_->DiscardQueued(); }
  bool DiscardReachesAll() const override { return line_->DiscardReachesAll(); }
  std::optional<SystemError> Failure() override { return line_->Failure(); }
  std::optional<SystemError> ReopenIfDropped() override { return line_->ReopenIfDropped(); }
  // Only while the line is open, so only while its lock is held.
  std::optional<FrameRecord> LastFrame() override {
    if (!IsOpen() || name_.empty()) return std::nullopt;
    return ReadFrameRecord(name_);
  }
  void MarkFrame(FrameMark mark) override {
    if (IsOpen() && !name_.empty()) WriteFrameRecord(name_, {mark, BootClockNow()});
  }

 private:
  std::unique_ptr<SerialLine> device_ = MakeDeviceLine();
  std::unique_ptr<SerialLine> network_ = MakeNetworkLine();
  SerialLine* line_ = device_.get();
  std::string name_;  // the name the line was opened by; empty after a failed open
};

}  // namespace

std::unique_ptr<SerialLine> MakeSerialLine() { return std::make_unique<PickingLine>(); }

}  // namespace korvane
