/*
 * Turns 16-bit PCM into GSM 6.10 blocks and back through the system's audio compression manager.
 * Both directions pair the PCM format with the voice format, size the output from the count of
 * whole blocks and hand their bytes to Convert, which runs one stream from open to close. A failed
 * call shows only as an empty result.
 */
#include "tests/platform/wave/win32/AcmCodec.h"

#include "audio/WaveFormatBlock.h"

#include <windows.h>

#include <mmsystem.h>

#include <mmreg.h>

#include <msacm.h>

#include <cstring>

namespace test {
namespace {

::WAVEFORMATEX Pcm8k() {
    ::WAVEFORMATEX F{};
    F.wFormatTag = WAVE_FORMAT_PCM;
    F.nChannels = 1;
    F.nSamplesPerSec = 8000;
    F.wBitsPerSample = 16;
    F.nBlockAlign = 2;
    F.nAvgBytesPerSec = 16000;
    return F;
}

std::vector<char> Convert(::WAVEFORMATEX* From, ::WAVEFORMATEX* To, const char* Data,
                          std::size_t Size, std::size_t OutSize) {
    std::vector<char> In(Data, Data + Size);
    // The extra 1024 bytes keep the destination non-empty when the input is shorter than one block
    // and OutSize is 0.
    std::vector<char> Out(OutSize + 1024);
    ::HACMSTREAM S = nullptr;
    if (::acmStreamOpen(&S, nullptr, From, To, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
        return {};
    ::ACMSTREAMHEADER H{};
    H.cbStruct = sizeof(H);
    H.pbSrc = reinterpret_cast<::LPBYTE>(In.data());
    H.cbSrcLength = static_cast<::DWORD>(In.size());
    H.pbDst = reinterpret_cast<::LPBYTE>(Out.data());
    H.cbDstLength = static_cast<::DWORD>(Out.size());
    std::vector<char> Result;
    if (::acmStreamPrepareHeader(S, &H, 0) == 0) {
        // BLOCKALIGN converts whole blocks only; cbDstLengthUsed then tells how much of the
        // oversized buffer was filled.
        if (::acmStreamConvert(S, &H, ACM_STREAMCONVERTF_BLOCKALIGN) == 0)
            Result.assign(Out.begin(), Out.begin() + H.cbDstLengthUsed);
        ::acmStreamUnprepareHeader(S, &H, 0);
    }
    ::acmStreamClose(S, 0);
    return Result;
}

} // namespace

std::vector<char> AcmEncodeGsm(const std::vector<std::int16_t>& Pcm) {
    ::WAVEFORMATEX From = Pcm8k();
    TWaveFormatBlock Voice = VoiceFormat();
    auto* To = reinterpret_cast<::WAVEFORMATEX*>(&Voice);
    // 320 samples make one 65-byte block: 16000 samples give 50 blocks, 3250 bytes.
    return Convert(&From, To, reinterpret_cast<const char*>(Pcm.data()), Pcm.size() * 2,
                   Pcm.size() / 320 * 65);
}

std::vector<std::int16_t> AcmDecodeGsm(const std::vector<char>& Gsm) {
    TWaveFormatBlock Voice = VoiceFormat();
    auto* From = reinterpret_cast<::WAVEFORMATEX*>(&Voice);
    ::WAVEFORMATEX To = Pcm8k();
    const std::vector<char> Bytes =
        Convert(From, &To, Gsm.data(), Gsm.size(), Gsm.size() / 65 * 640);
    std::vector<std::int16_t> Out(Bytes.size() / 2);
    std::memcpy(Out.data(), Bytes.data(), Out.size() * 2);
    return Out;
}

} // namespace test
