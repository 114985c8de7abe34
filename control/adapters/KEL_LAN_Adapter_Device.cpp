#include "control/adapters/KEL_LAN_Adapter_Device.h"

#include <algorithm>
#include <charconv>

#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool Due(uint32_t now, uint32_t at) { return at == 0 || int32_t(now - at) >= 0; }

uint32_t NonZero(uint32_t tick) { return tick == 0 ? 1 : tick; }

int64_t ParseInt64(const std::string& text, int64_t fallback) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end ? value : fallback;
}

}  // namespace

TKEL_LAN_Adapter_Device::TKEL_LAN_Adapter_Device(TKEL_LAN_Adapter_Manager& manager, int32_t adapterNumber)
    : AdapterNumber(adapterNumber), manager_(manager), client_(manager.TickSource()) {
  client_.AllowChangeHostAndPortOnConnection = true;
  client_.SetHost(DefaultHost);
  client_.SetPort(DefaultPort);
  client_.OnConnected = [this](TSimpleTCPClient&) { HandleConnected(); };
  client_.OnDisconnected = [this](TSimpleTCPClient&) {
    greetingPending_ = false;
    if (OnDisconnected) OnDisconnected(*this);
  };
  client_.OnRead = [this](TSimpleTCPClient&, const std::string& data) {
    if (!greetingPending_) {
      ReceiveData(data);
      return;
    }
    greetingBytes_ += data;
    CheckGreeting();
  };
  client_.OnError = [this](TCustomSimpleSocket&, uint32_t, int32_t code, const std::string& message) {
    if (OnSocketError) OnSocketError(*this, message, code);
  };
  LoadSettings();
}

TKEL_LAN_Adapter_Device::~TKEL_LAN_Adapter_Device() {
  if (OnDestroying) OnDestroying(*this);
  SaveSettings();
  client_.OnConnected = nullptr;
  client_.OnDisconnected = nullptr;
  client_.OnRead = nullptr;
  client_.OnError = nullptr;
  client_.SetConnected(false);
}

std::string TKEL_LAN_Adapter_Device::SettingsSection() const {
  return SettingsSectionPrefix + std::to_string(AdapterNumber);
}

void TKEL_LAN_Adapter_Device::LoadSettings() {
  const std::string s = SettingsSection();
  AdapterAddress = ReadGlobalInteger(s, "AdapterAddress", AdapterAddress);
  AdapterName = ReadGlobalString(s, "AdapterName", AdapterName);
  SetHost(ReadGlobalString(s, "AdapterHostIP", Host()));
  SetPort(std::to_string(ReadGlobalInteger(s, "AdapterPort", Port())));
  SetActive(ReadGlobalBool(s, "Active", active_));
  enableTimecodeReading_ = ReadGlobalBool(s, "EnableTimecodeReading", enableTimecodeReading_);
  SetEnableTimecodeSending(ReadGlobalBool(s, "EnableTimecodeSending", enableTimecodeSending_));
  EnableTimecodeSendingFullMessage =
      ReadGlobalBool(s, "EnableTimecodeSendingFullMessage", EnableTimecodeSendingFullMessage);
  SetTimeCodePrerollTime(ReadGlobalInteger(s, "TimeCodePrerollTime", preroll_));
  SetTimeCodeTolerancyTime(ReadGlobalInteger(s, "TimeCodeTolerancyTime", tolerancy_));
  SetTimeCodeOffsetTime(ReadGlobalInteger(s, "TimeCodeOffsetTime", offset_));
  SetTimeCodeSendOffsetTime(ReadGlobalInteger(s, "TimeCodeSendOffsetTime", sendOffset_));
  EnableFreeTimecodeReading = ReadGlobalBool(s, "EnableFreeTimecodeReading", EnableFreeTimecodeReading);
  FreeTimeCodeBaseString = ReadGlobalString(s, "FreeTimeCodeBaseString", FreeTimeCodeBaseString);
  FreeTimeCodeFormatString = ReadGlobalString(s, "FreeTimeCodeFormatString", FreeTimeCodeFormatString);
  FreeTimecode_PreOffset_Hexadecimal =
      ReadGlobalBool(s, "FreeTimecode_PreOffset_Hexadecimal", FreeTimecode_PreOffset_Hexadecimal);
  // 64-bit values are kept as decimal text so that none is cut to 32 bits.
  FreeTimeCodePreOffset =
      ParseInt64(ReadGlobalString(s, "FreeTimeCodePreOffset", std::to_string(FreeTimeCodePreOffset)), FreeTimeCodePreOffset);
  FreeTimeCodeOffset =
      ParseInt64(ReadGlobalString(s, "FreeTimeCodeOffset", std::to_string(FreeTimeCodeOffset)), FreeTimeCodeOffset);
  FreeTimeCodeMultiplicator = float(ReadGlobalFloat(s, "FreeTimeCodeMultiplicator", FreeTimeCodeMultiplicator));
  FreeTimeCodeAbsorbabilityValue = ReadGlobalInteger(s, "FreeTimeCodeAbsorbabilityValue", FreeTimeCodeAbsorbabilityValue);
  const std::string presetName = ReadGlobalString(s, "InputPresetName", inputPresetName_);
  preset_ = manager_.FindOrCreatePreset(presetName, this);
  inputPresetName_ = preset_ ? preset_->Name() : presetName;
}

void TKEL_LAN_Adapter_Device::SaveSettings() {
  const std::string s = SettingsSection();
  WriteGlobalInteger(s, "AdapterAddress", AdapterAddress);
  WriteGlobalString(s, "AdapterName", AdapterName);
  WriteGlobalString(s, "AdapterHostIP", Host());
  WriteGlobalInteger(s, "AdapterPort", Port());
  WriteGlobalBool(s, "Active", active_);
  WriteGlobalBool(s, "EnableTimecodeReading", enableTimecodeReading_);
  WriteGlobalBool(s, "EnableTimecodeSending", enableTimecodeSending_);
  WriteGlobalBool(s, "EnableTimecodeSendingFullMessage", EnableTimecodeSendingFullMessage);
  WriteGlobalInteger(s, "TimeCodePrerollTime", preroll_);
  WriteGlobalInteger(s, "TimeCodeTolerancyTime", tolerancy_);
  WriteGlobalInteger(s, "TimeCodeOffsetTime", offset_);
  WriteGlobalInteger(s, "TimeCodeSendOffsetTime", sendOffset_);
  WriteGlobalBool(s, "EnableFreeTimecodeReading", EnableFreeTimecodeReading);
  WriteGlobalString(s, "FreeTimeCodeBaseString", FreeTimeCodeBaseString);
  WriteGlobalString(s, "FreeTimeCodeFormatString", FreeTimeCodeFormatString);
  WriteGlobalBool(s, "FreeTimecode_PreOffset_Hexadecimal", FreeTimecode_PreOffset_Hexadecimal);
  WriteGlobalString(s, "FreeTimeCodePreOffset", std::to_string(FreeTimeCodePreOffset));
  WriteGlobalString(s, "FreeTimeCodeOffset", std::to_string(FreeTimeCodeOffset));
  WriteGlobalFloat(s, "FreeTimeCodeMultiplicator", FreeTimeCodeMultiplicator);
  WriteGlobalInteger(s, "FreeTimeCodeAbsorbabilityValue", FreeTimeCodeAbsorbabilityValue);
  WriteGlobalString(s, "InputPresetName", inputPresetName_);
}

// ---- Settings ----

void TKEL_LAN_Adapter_Device::SetEnableTimecodeReading(bool on) {
  enableTimecodeReading_ = on;
  if (on) enableTimecodeSending_ = false;
}

void TKEL_LAN_Adapter_Device::SetEnableTimecodeSending(bool on) {
  enableTimecodeSending_ = on;
  if (on) enableTimecodeReading_ = false;
}

void TKEL_LAN_Adapter_Device::SetTimeCodePrerollTime(int32_t ms) { preroll_ = std::clamp(ms, 0, 500); }
void TKEL_LAN_Adapter_Device::SetTimeCodeTolerancyTime(int32_t ms) { tolerancy_ = std::clamp(ms, 100, 5000); }
void TKEL_LAN_Adapter_Device::SetTimeCodeOffsetTime(int32_t ms) { offset_ = std::clamp(ms, -5000, 5000); }
void TKEL_LAN_Adapter_Device::SetTimeCodeSendOffsetTime(int32_t ms) { sendOffset_ = std::clamp(ms, -5000, 5000); }

TTimecodeAdapterSettings TKEL_LAN_Adapter_Device::GetTimecodeSettings() const {
  TTimecodeAdapterSettings s;
  s.PrerollTimeMs = preroll_;
  s.TolerancyTimeMs = tolerancy_;
  s.OffsetTimeMs = offset_;
  s.FreePreOffset = FreeTimeCodePreOffset;
  s.FreeOffset = FreeTimeCodeOffset;
  s.FreeMultiplicator = FreeTimeCodeMultiplicator;
  s.FreeAbsorbabilityValue = FreeTimeCodeAbsorbabilityValue;
  return s;
}

void TKEL_LAN_Adapter_Device::SetInputPresetByName(const std::string& name) {
  if (preset_ && SameTextLocked(name, inputPresetName_)) return;
  if (preset_) preset_->SaveToFile();
  preset_ = manager_.FindOrCreatePreset(name, this);
  inputPresetName_ = preset_ ? preset_->Name() : name;
  if (OnPresetChanged) OnPresetChanged(*this);
}

// ---- Connection ----

void TKEL_LAN_Adapter_Device::SetActive(bool active) {
  active_ = active;
  if (active)
    Connect();
  else
    client_.SetConnected(false);
}

void TKEL_LAN_Adapter_Device::SetHost(const std::string& host) {
  if (host == Host()) return;
  const bool wasRequested = client_.ConnectRequested();
  client_.SetConnected(false);
  try {
    client_.SetHost(host);
  } catch (const std::exception&) {
    // The old host stays.
  }
  if (wasRequested) Connect();
}

void TKEL_LAN_Adapter_Device::SetPort(const std::string& text) {
  const int64_t port = ParseInt64(text, -1);
  if (port < 0 || port > 65535 || uint16_t(port) == Port()) return;
  const bool wasRequested = client_.ConnectRequested();
  client_.SetConnected(false);
  client_.SetPort(uint16_t(port));
  if (wasRequested) Connect();
}

void TKEL_LAN_Adapter_Device::Connect() {
  client_.SetConnected(false);
  greetingPending_ = false;
  if (!active_) return;
  // The connect completes later: the greeting is judged when it is established.
  checkGreeting_ = true;
  client_.SetConnected(true);
}

void TKEL_LAN_Adapter_Device::HandleConnected() {
  // The adapter always ends its lines: frame from the first byte on.
  client_.Framer.Reset();
  client_.Framer.Feed("\n");
  MtcOutputEnabled = false;
  ConnectionLost = false;
  NextKeepAlive = 0;
  KeepAliveDeadline = 0;
  if (checkGreeting_) {
    checkGreeting_ = false;
    greetingPending_ = true;
    greetingDeadline_ = NonZero(client_.Now() + GreetingWaitMS);
    greetingBytes_.clear();
  }
  if (OnConnected) OnConnected(*this);
}

void TKEL_LAN_Adapter_Device::CheckGreeting() {
  const bool late = int32_t(client_.Now() - greetingDeadline_) > 0;
  if (greetingBytes_.size() < GreetingBytes && !late) return;
  greetingPending_ = false;
  std::string bytes;
  bytes.swap(greetingBytes_);
  if (late && bytes.size() < GreetingBytes) {
    client_.SetConnected(false);
    return;
  }
  if (bytes.compare(0, GreetingBytes, Greeting) != 0) {
    client_.SetConnected(false);
    return;
  }
  ReceiveData(bytes);
}

int32_t TKEL_LAN_Adapter_Device::SendText(const std::string& text) { return SendRaw(text); }

int32_t TKEL_LAN_Adapter_Device::SendRaw(const std::string& bytes) {
  if (!active_ || !client_.Connected() || bytes.empty()) return 0;
  // A firmware file goes out whole: the queue takes all of it or nothing.
  if (!client_.SendAll(bytes)) return 0;
  if (OnTextSent) OnTextSent(*this, bytes);
  return int32_t(std::min<size_t>(bytes.size(), INT32_MAX));
}

// ---- Receiving ----

void TKEL_LAN_Adapter_Device::ReceiveData(const std::string& data) {
  if (ProgramClosing.load()) return;
  TLineFramer::TResult framed = client_.Framer.Feed(data);
  DroppedLines += framed.DroppedLines;
  if (framed.DroppedLines > 0)
    WriteLogLine("Dropped " + std::to_string(framed.DroppedLines) + " over-long line(s) from " + Host(), true,
                 TKEL_LAN_Adapter_Manager::LogSource);
  for (const std::string& text : framed.Texts) {
    const std::string line = text + "\n";
    if (!ProcessLine(line) && OnLineNotTaken) OnLineNotTaken(*this, line);
  }
}

bool TKEL_LAN_Adapter_Device::OfferToPreset(const std::string& line) {
  return preset_ && !EditingInputs && preset_->ExecuteInput(*this, line);
}

void TKEL_LAN_Adapter_Device::ReleaseIfZero(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  const size_t lf = line.find('\n', eq + 1);
  if (lf == std::string::npos) return;
  if (SameTextLocked(line.substr(eq + 1, lf - eq - 1), "0")) PendingInput.clear();
}

bool TKEL_LAN_Adapter_Device::ProcessLine(const std::string& line) {
  bool taken = false;
  if (SameTextLocked(line, "Meridon:OK?\n")) {
    taken = SendText("Meridon:OK\n") == 11;
  } else if (StartsWith(line, "MOX_LAN_Adapter:OK")) {
    KeepAliveDeadline = 0;
    taken = true;
  } else if (StartsWith(line, "Digital_Input_Port")) {
    taken = OfferToPreset(line);
    ReleaseIfZero(line);
  } else if (StartsWith(line, "IR_DevA:input=")) {
    PendingInput.clear();
    if (line != LastInputString) taken = OfferToPreset(line);
  } else if (StartsWith(line, "DMX512:ScanChannel") || StartsWith(line, "MIDI:") || StartsWith(line, "RS232_Dev") ||
             StartsWith(line, "Scheduler:TimeEvent")) {
    PendingInput.clear();
    if (line != LastInputString) taken = OfferToPreset(line);
    ReleaseIfZero(line);
  } else {
    PendingInput.clear();
    TKEL_RemoteCommands_Manager* commands = manager_.RemoteCommands();
    // The box's own text is network input: the system rows refuse it unless allowed.
    if (commands)
      taken = commands->ExecuteCommandString(line.substr(0, line.size() - 1), nullptr, false,
                                             commands->BlockCommandsIfPlaying(), TCommandOrigin::Network(Host()));
  }
  LastInputExpiry = NonZero(LastTick + RepeatWindowMS);
  return taken;
}

// ---- Tick ----

std::string TKEL_LAN_Adapter_Device::ClockText(int64_t position) const {
  return TGlobalMediaManager::TimeToStrFormat(1, position);
}

void TKEL_LAN_Adapter_Device::Tick(uint32_t now) {
  LastTick = now;
  if (!active_ || !TickEnabled) return;
  if (greetingPending_) CheckGreeting();
  if (!client_.Connected()) {
    // A box that refuses is asked at most once a second.
    const uint32_t last = client_.LastConnectAttemptTick();
    if (!client_.ConnectRequested() && (last == 0 || now - last >= TSimpleTCPClient::ReconnectSpacingMS)) {
      // The tick's reconnects take the greeting as an ordinary line.
      checkGreeting_ = false;
      client_.SetConnected(true);
    }
  } else {
    if (KeepAliveDeadline == 0 && Due(now, NextKeepAlive)) {
      SendText("MOX_LAN_Adapter:OK?\n");
      NextKeepAlive = NonZero(now + KeepAliveIntervalMS);
      KeepAliveDeadline = NonZero(now + KeepAliveAnswerMS);
    } else if (KeepAliveDeadline != 0 && int32_t(now - KeepAliveDeadline) > 0) {
      ConnectionLost = true;
      KeepAliveDeadline = 0;
      client_.SetConnected(false);
      if (OnDisconnected) OnDisconnected(*this);
    }
    if (client_.Connected()) TickTimecode(now);
  }
  if (LastInputExpiry != 0 && Due(now, LastInputExpiry)) {
    LastInputExpiry = 0;
    LastInputString.clear();
  }
}

void TKEL_LAN_Adapter_Device::TickTimecode(uint32_t now) {
  const bool wanted = enableTimecodeReading_ || enableTimecodeSending_;
  if (!MtcOutputEnabled && wanted) {
    SendText("MIDI:mtc_enable\n");
    MtcOutputEnabled = true;
  } else if (MtcOutputEnabled && !wanted) {
    SendText("MIDI:mtc_disable\n");
    MtcOutputEnabled = false;
  }
  ITimecodeChaseEngine* engine = manager_.Engine();
  if (!enableTimecodeSending_ || !engine || !Due(now, NextTimecodeSend)) return;
  const int64_t position = engine->GetPosition();
  const int64_t time = position + int64_t(sendOffset_) * TGlobalMediaManager::UnitsPerMs;
  if (engine->GetTransportState() == 3) {
    NextTimecodeSend = NonZero(now + TimecodeSendIntervalMS);
    if (time >= 0) SendText("MIDI:mtc=" + ClockText(time) + "\n");
  } else if (EnableTimecodeSendingFullMessage && position != LastSentPosition) {
    NextTimecodeSend = NonZero(now + 1);
    LastSentPosition = position;
    SendText("MIDI:mtc-mmc=" + ClockText(std::max<int64_t>(time, 0)) + "\n");
  }
}
