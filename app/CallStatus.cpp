#include "app/CallStatus.h"

#include <utility>

namespace {

// Characters, not bytes, as the tooltip counts them: a UTF-8 text cut after Most of them, with
// an ellipsis in place of the last when cut.
std::string CutToCharacters(const std::string& Text, std::size_t Most) {
    std::size_t Characters = 0;
    std::size_t Cut = 0; // where the last character that fits with an ellipsis ends
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if ((static_cast<unsigned char>(Text[I]) & 0xC0) == 0x80)
            continue;
        if (Characters == Most - 1)
            Cut = I;
        if (++Characters > Most)
            return Text.substr(0, Cut) + "…";
    }
    return Text;
}

} // namespace

std::string DottedAddress(std::uint32_t Address) {
    const auto* B = reinterpret_cast<const unsigned char*>(&Address);
    return std::to_string(B[0]) + '.' + std::to_string(B[1]) + '.' + std::to_string(B[2]) + '.' +
           std::to_string(B[3]);
}

std::string SendErrorText(int Error) {
    // The Windows Sockets numbers, which the platform layer gives on every system.
    const char* Meaning = nullptr;
    switch (Error) {
    case 10013:
        Meaning = "доступ запрещён (верен ли канал?)";
        break;
    case 10049:
        Meaning = "адрес недоступен";
        break;
    case 10050:
        Meaning = "сеть не работает";
        break;
    case 10051:
        Meaning = "сеть недоступна";
        break;
    case 10055:
        Meaning = "нет места в буферах";
        break;
    case 10065:
        Meaning = "узел недоступен";
        break;
    default:
        break;
    }
    const std::string Number = "ошибка " + std::to_string(Error);
    return Meaning == nullptr ? Number : std::string(Meaning) + ", " + Number;
}

TCallStatus::TCallStatus(TLogLine Log) : FLog(std::move(Log)) {
    FShown = Tooltip();
}

void TCallStatus::CallStarted(std::uint32_t OwnAddress, const std::string& Local,
                              const std::string& Channel) {
    FInCall = true;
    FOwnAddress = OwnAddress;
    FStations.clear();
    FSendError = 0;
    FCaptureFailed = false;
    FLog("call started from " + Local + " on channel " + Channel);
    Changed();
}

void TCallStatus::CallStopped() {
    if (!FInCall)
        return;
    FInCall = false;
    FStations.clear();
    FLog("call stopped");
    Changed();
}

void TCallStatus::SenderHeard(std::uint32_t Address) {
    if (!FInCall || Own(Address))
        return;
    if (FStations[Address].Senders++ == 0)
        FLog(DottedAddress(Address) + " heard");
    Changed();
}

void TCallStatus::SenderForgotten(std::uint32_t Address) {
    auto It = FStations.find(Address);
    if (It == FStations.end())
        return;
    if (--It->second.Senders <= 0) {
        FStations.erase(It);
        FLog(DottedAddress(Address) + " no longer heard");
    }
    Changed();
}

void TCallStatus::TalkStarted(std::uint32_t Address) {
    if (auto It = FStations.find(Address); It != FStations.end()) {
        ++It->second.Talking;
        Changed();
    }
}

void TCallStatus::TalkEnded(std::uint32_t Address) {
    if (auto It = FStations.find(Address); It != FStations.end() && It->second.Talking > 0) {
        --It->second.Talking;
        Changed();
    }
}

void TCallStatus::Sent(int Error) {
    if (!FInCall || Error == FSendError)
        return;
    if (Error != 0)
        FLog("sending fails: socket error " + std::to_string(Error));
    else
        FLog("sending works again");
    FSendError = Error;
    Changed();
}

void TCallStatus::CaptureFailed(const std::string& Message) {
    FCaptureFailed = true;
    FLog("the microphone stopped: " + Message);
    Changed();
}

void TCallStatus::ErrorShown(const std::string& Text) {
    FLog("error shown: " + Text);
}

std::string TCallStatus::Tooltip() const {
    std::string Text = "Гомонец";
    if (!FInCall)
        return Text;
    if (FStations.empty())
        Text += ": других станций не слышно";
    else
        Text += ": слышно станций: " + std::to_string(FStations.size());
    // What fails comes before the talkers, whose list may be cut.
    if (FSendError != 0)
        Text += "\nотправка не идёт: " + SendErrorText(FSendError);
    if (FCaptureFailed)
        Text += "\nмикрофон не работает";
    std::string Talkers;
    for (const auto& [Address, Station] : FStations)
        if (Station.Talking > 0)
            Talkers += (Talkers.empty() ? "" : ", ") + DottedAddress(Address);
    if (!Talkers.empty())
        Text += "\nговорит " + Talkers;
    return CutToCharacters(Text, MaxTooltip);
}

void TCallStatus::Changed() {
    std::string Now = Tooltip();
    if (Now == FShown)
        return;
    FShown = std::move(Now);
    if (OnChange)
        OnChange();
}
