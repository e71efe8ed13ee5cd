#include "tests/support/GsmBlocks.h"

namespace test {

voice::TGsmBlock GsmBlockFields(std::uint8_t Amplitude) {
    voice::TGsmFrame Frame;
    Frame.Lar = {32, 32, 20, 11, 8, 4, 3, 2};
    std::uint8_t Lag = 57;
    for (voice::TGsmSubFrame& Sub : Frame.SubFrames) {
        Sub.Lag = Lag;
        Lag = static_cast<std::uint8_t>(Lag + 9);
        Sub.Gain = 1;
        Sub.Grid = 2;
        Sub.Amplitude = static_cast<std::uint8_t>(Amplitude & 0x3F);
        for (std::size_t I = 0; I < Sub.Pulses.size(); ++I)
            Sub.Pulses[I] = static_cast<std::uint8_t>(2 + (I * 5) % 4);
    }
    return {Frame, Frame};
}

std::string GsmBlock(const voice::TGsmBlock& Fields) {
    const voice::TGsmBlockBytes Bytes = voice::PackGsmBlock(Fields);
    return std::string(Bytes.begin(), Bytes.end());
}

std::string GsmBlock(const std::array<std::uint8_t, voice::GsmBlockSubFrames>& Amplitudes,
                     std::uint8_t Sender, std::uint8_t Number) {
    voice::TGsmBlock Fields = GsmBlockFields(0);
    for (std::size_t I = 0; I < voice::GsmBlockSubFrames; ++I)
        Fields[I / voice::GsmFrameSubFrames].SubFrames[I % voice::GsmFrameSubFrames].Amplitude =
            static_cast<std::uint8_t>(Amplitudes[I] & 0x3F);
    std::string Block = GsmBlock(Fields);
    Block[GsmSenderTagByte] = static_cast<char>(Sender);
    Block[GsmNumberTagByte] = static_cast<char>(Number);
    return Block;
}

std::string GsmBlock(std::uint8_t Amplitude, std::uint8_t Sender, std::uint8_t Number) {
    std::array<std::uint8_t, voice::GsmBlockSubFrames> Amplitudes;
    Amplitudes.fill(Amplitude);
    return GsmBlock(Amplitudes, Sender, Number);
}

std::string GsmDatagram(std::uint8_t Amplitude, std::size_t Blocks, std::uint8_t Sender,
                        std::uint8_t Number) {
    std::string Datagram;
    for (std::size_t I = 0; I < Blocks; ++I)
        Datagram += GsmBlock(Amplitude, Sender, Number);
    return Datagram;
}

std::uint8_t GsmSenderTag(const std::string& Block) {
    return static_cast<std::uint8_t>(Block.at(GsmSenderTagByte));
}

std::uint8_t GsmNumberTag(const std::string& Block) {
    return static_cast<std::uint8_t>(Block.at(GsmNumberTagByte));
}

} // namespace test
