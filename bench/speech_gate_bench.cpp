// Figures of the speech gate on real speech coded by libgsm: the speech that a gate with the
// listener's hang-over would cut, the noise it would take for a talker, what garbage does to a
// decoder with and without the quiet block, and the gate's cost per datagram.
//
// bench/run-speech-gate-bench.sh makes the sounds and runs it. Asserts nothing.
//   speech_gate_bench judge LABEL SPEECH.raw [white|pink|hum DBFS]   (s16le, 8000 Hz, mono)
//   speech_gate_bench garble
//   speech_gate_bench cost SPEECH.raw
#include "audio/GsmBlockParameters.h"
#include "audio/SpeechGate.h"

#include <gsm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using voice::GsmBlockBytes;
using voice::TSpeechGate;
using TVerdict = TSpeechGate::TVerdict;

constexpr std::size_t DatagramBytes = 3 * GsmBlockBytes;
constexpr std::size_t DatagramSamples = 960;
constexpr std::size_t FrameSamples = 160; // 20 ms
// What the listener adds to a Speech verdict: 1200 ms after it, 4 datagrams before an onset.
constexpr std::size_t HangOverDatagrams = 10;
constexpr std::size_t PreRollDatagrams = 4;

std::vector<std::int16_t> ReadRaw(const char* Path) {
    std::ifstream In(Path, std::ios::binary);
    std::vector<char> Bytes{std::istreambuf_iterator<char>(In), {}};
    std::vector<std::int16_t> Samples(Bytes.size() / 2);
    std::memcpy(Samples.data(), Bytes.data(), Samples.size() * 2);
    return Samples;
}

class TEncoder {
public:
    TEncoder() : FState(gsm_create()) {
        int One = 1;
        gsm_option(FState, GSM_OPT_WAV49, &One);
    }
    ~TEncoder() { gsm_destroy(FState); }
    TEncoder(const TEncoder&) = delete;
    TEncoder& operator=(const TEncoder&) = delete;

    // Whole datagrams of the samples; the tail that fills none is dropped.
    std::vector<std::uint8_t> Datagrams(const std::vector<std::int16_t>& Pcm) {
        std::vector<std::uint8_t> Out;
        for (std::size_t At = 0; At + DatagramSamples <= Pcm.size(); At += 320) {
            gsm_signal In[320];
            std::copy_n(Pcm.begin() + static_cast<std::ptrdiff_t>(At), 320, In);
            gsm_byte Block[GsmBlockBytes];
            gsm_encode(FState, In, Block);
            gsm_encode(FState, In + 160, Block + 32);
            Out.insert(Out.end(), Block, Block + GsmBlockBytes);
        }
        Out.resize(Out.size() / DatagramBytes * DatagramBytes);
        return Out;
    }

private:
    gsm_state* FState;
};

class TDecoder {
public:
    TDecoder() : FState(gsm_create()) {
        int One = 1;
        gsm_option(FState, GSM_OPT_WAV49, &One);
    }
    ~TDecoder() { gsm_destroy(FState); }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    void Block(const std::uint8_t* Bytes, std::vector<std::int16_t>& Out) {
        gsm_byte In[GsmBlockBytes];
        std::copy_n(Bytes, GsmBlockBytes, In);
        gsm_signal Pcm[160];
        for (int Half = 0; Half < 2; ++Half) {
            gsm_decode(FState, In + 33 * Half, Pcm);
            Out.insert(Out.end(), Pcm, Pcm + 160);
        }
    }

private:
    gsm_state* FState;
};

double PowerOf(const std::int16_t* Samples, std::size_t Count) {
    double Sum = 0;
    for (std::size_t I = 0; I < Count; ++I)
        Sum += static_cast<double>(Samples[I]) * Samples[I];
    return Sum / static_cast<double>(Count);
}

double Db(double Power) {
    return 10 * std::log10(std::max(Power, 1e-3) / (32768.0 * 32768.0));
}

// A steady floor at an exact level: white noise, pink noise (an office, a fan) or the hum of
// the mains at 100 Hz with its next two harmonics.
std::vector<std::int16_t> MakeNoise(const std::string& Kind, double Dbfs, std::size_t Samples) {
    std::mt19937 Random(11);
    std::normal_distribution<double> Normal;
    std::vector<double> Noise(Samples);
    double B0 = 0, B1 = 0, B2 = 0;
    for (std::size_t I = 0; I < Samples; ++I) {
        const double T = static_cast<double>(I) / 8000;
        const double W = Normal(Random);
        if (Kind == "white") {
            Noise[I] = W;
        } else if (Kind == "pink") {
            // Three poles spread over the band: -3 dB an octave within a dB or so.
            B0 = 0.99765 * B0 + W * 0.0990460;
            B1 = 0.96300 * B1 + W * 0.2965164;
            B2 = 0.57000 * B2 + W * 1.0526913;
            Noise[I] = B0 + B1 + B2 + W * 0.1848;
        } else {
            Noise[I] = std::sin(2 * std::numbers::pi * 100 * T) +
                       0.5 * std::sin(2 * std::numbers::pi * 200 * T + 1) +
                       0.3 * std::sin(2 * std::numbers::pi * 300 * T + 2);
        }
    }
    double Sum = 0;
    for (double X : Noise)
        Sum += X * X;
    const double Scale =
        32768.0 * std::pow(10, Dbfs / 20) / std::sqrt(Sum / static_cast<double>(Samples));
    std::vector<std::int16_t> Out(Samples);
    for (std::size_t I = 0; I < Samples; ++I)
        Out[I] =
            static_cast<std::int16_t>(std::clamp(std::lround(Noise[I] * Scale), -32768L, 32767L));
    return Out;
}

int Judge(const char* Label, const char* SpeechPath, const char* Kind, const char* Level) {
    const std::vector<std::int16_t> Speech = ReadRaw(SpeechPath);
    const bool Noisy = Kind != nullptr;
    std::vector<std::int16_t> Noise = Noisy ? MakeNoise(Kind, std::atof(Level), Speech.size())
                                            : std::vector<std::int16_t>(Speech.size(), 0);
    std::vector<std::int16_t> Mix(Speech.size());
    for (std::size_t I = 0; I < Mix.size(); ++I)
        Mix[I] = static_cast<std::int16_t>(std::clamp(Speech[I] + Noise[I], -32768, 32767));
    // The noise's level, or for a clean recording a microphone's least, -75 dBFS.
    const double NoisePower =
        Noisy ? PowerOf(Noise.data(), Noise.size()) : 32768.0 * 32768.0 * std::pow(10, -7.5);

    TEncoder Encoder;
    const std::vector<std::uint8_t> Datagrams = Encoder.Datagrams(Mix);
    const std::size_t Count = Datagrams.size() / DatagramBytes;
    std::vector<bool> Talking(Count), NoiseOnly(Count), Said(Count);
    std::vector<bool> Quieter(Count); // the clean speech stays 10 dB under the noise
    for (std::size_t D = 0; D < Count; ++D) {
        bool Quiet = true;
        for (std::size_t F = 0; F < 6; ++F) {
            const std::size_t At = D * DatagramSamples + F * FrameSamples;
            if (PowerOf(Mix.data() + At, FrameSamples) > NoisePower * std::pow(10, 1.5))
                Talking[D] = true;
            // Noise alone: the speech under a hundredth of the noise and any microphone's least.
            if (PowerOf(Speech.data() + At, FrameSamples) >
                std::min(NoisePower * 0.01, 32768.0 * 32768.0 * 1e-7))
                Quiet = false;
        }
        Quieter[D] = Quiet;
    }
    // Noise alone, and nothing spoken for the hang-over before it nor the pre-roll after.
    for (std::size_t D = HangOverDatagrams + 2; D + PreRollDatagrams < Count; ++D)
        NoiseOnly[D] =
            std::all_of(Quieter.begin() + static_cast<std::ptrdiff_t>(D - HangOverDatagrams - 2),
                        Quieter.begin() + static_cast<std::ptrdiff_t>(D + PreRollDatagrams + 1),
                        [](bool Q) { return Q; });

    TSpeechGate Gate;
    std::size_t Garbled = 0;
    double NoiseExcess = -100, SpeechExcessLeast = 100;
    for (std::size_t D = 0; D < Count; ++D) {
        const double Floor = Gate.FloorDb();
        const TVerdict V = Gate.Judge(Datagrams.data() + D * DatagramBytes, DatagramBytes);
        Said[D] = V == TVerdict::Speech;
        Garbled += V == TVerdict::Garbled;
        if (NoiseOnly[D] && D >= voice::SpeechFloorDatagrams)
            NoiseExcess = std::max(NoiseExcess, Gate.LastLevelDb() - Floor);
        if (Talking[D])
            SpeechExcessLeast = std::min(SpeechExcessLeast, Gate.LastLevelDb() - Floor);
    }
    // Learning: the floor's window and the hang-over that a false start holds.
    const std::size_t Learnt = voice::SpeechFloorDatagrams + HangOverDatagrams;
    std::size_t Speaking = 0, Cut = 0, CutWithoutPreRoll = 0, Idle = 0, FalseSaid = 0, Held = 0;
    for (std::size_t D = 0; D < Count; ++D) {
        bool Covered = false, CoveredBefore = false;
        for (std::size_t J = D >= HangOverDatagrams ? D - HangOverDatagrams : 0;
             J <= std::min(Count - 1, D + PreRollDatagrams); ++J)
            if (Said[J]) {
                Covered = true;
                CoveredBefore = CoveredBefore || J <= D;
            }
        if (Talking[D]) {
            ++Speaking;
            Cut += !Covered;
            CutWithoutPreRoll += !CoveredBefore;
        }
        if (NoiseOnly[D] && D >= Learnt) {
            ++Idle;
            FalseSaid += Said[D];
            Held += CoveredBefore;
        }
    }
    std::size_t FalseWhileLearning = 0;
    for (std::size_t D = 0; D < std::min(Count, voice::SpeechFloorDatagrams); ++D)
        FalseWhileLearning += Said[D] && NoiseOnly[D];
    auto Share = [](std::size_t Part, std::size_t Whole) {
        return Whole == 0 ? 0.0 : 100.0 * static_cast<double>(Part) / static_cast<double>(Whole);
    };
    std::printf("%-30s %6zu %6zu %7.2f%% %7.2f%%   %6zu %7.2f%% %7.2f%%  %3zu/%-3zu %6zu "
                "%6.1f %6.1f %6.1f\n",
                Label, Count, Speaking, Share(Cut, Speaking), Share(CutWithoutPreRoll, Speaking),
                Idle, Share(FalseSaid, Idle), Share(Held, Idle), FalseWhileLearning,
                std::min(Count, voice::SpeechFloorDatagrams), Garbled, Gate.FloorDb(), NoiseExcess,
                SpeechExcessLeast);
    return 0;
}

// A steady 400 Hz tone at -20 dBFS, coded, with one datagram replaced at 2 s; decoded as it
// came, and with a Garbled datagram's blocks replaced by the quiet block.
int Garble() {
    std::vector<std::int16_t> Tone(8000 * 8);
    for (std::size_t I = 0; I < Tone.size(); ++I)
        Tone[I] = static_cast<std::int16_t>(
            3277 * std::sin(2 * std::numbers::pi * 400 * static_cast<double>(I) / 8000));
    TEncoder Encoder;
    const std::vector<std::uint8_t> Clean = Encoder.Datagrams(Tone);
    const std::size_t Hit = 16;
    auto Run = [&](const std::vector<std::uint8_t>& Injected, bool Replace, double& TailDb,
                   double& TailPeak, double& LateDb) {
        TDecoder Decoder;
        TSpeechGate Gate;
        std::vector<std::int16_t> Out;
        std::vector<std::uint8_t> Stream = Clean;
        std::copy(Injected.begin(), Injected.end(),
                  Stream.begin() + static_cast<std::ptrdiff_t>(Hit * DatagramBytes));
        TVerdict Verdict = TVerdict::Quiet;
        for (std::size_t D = 0; D * DatagramBytes < Stream.size(); ++D) {
            const std::uint8_t* Bytes = Stream.data() + D * DatagramBytes;
            const TVerdict V = Gate.Judge(Bytes, DatagramBytes);
            if (D == Hit)
                Verdict = V;
            for (std::size_t B = 0; B < 3; ++B)
                Decoder.Block(Replace && V == TVerdict::Garbled ? voice::QuietGsmBlock().data()
                                                                : Bytes + B * GsmBlockBytes,
                              Out);
        }
        // From 160 ms after the hit to the end, and the last second alone.
        const std::size_t From = (Hit + 1) * DatagramSamples + 1280;
        TailDb = Db(PowerOf(Out.data() + From, Out.size() - From));
        TailPeak = 0;
        for (std::size_t I = From; I < Out.size(); ++I)
            TailPeak = std::max(TailPeak, std::abs(static_cast<double>(Out[I])));
        LateDb = Db(PowerOf(Out.data() + Out.size() - 8000, 8000));
        return Verdict;
    };
    const char* Names[] = {"Quiet", "Speech", "Garbled"};
    double Db0, Peak0, Late0;
    Run(std::vector<std::uint8_t>(Clean.begin() + Hit * DatagramBytes,
                                  Clean.begin() + (Hit + 1) * DatagramBytes),
        false, Db0, Peak0, Late0);
    std::printf("tone alone: after the hit %.1f dBFS (peak %.0f), last second %.1f dBFS\n", Db0,
                Peak0, Late0);
    std::printf("%-26s %-8s %26s %26s\n", "injected datagram", "verdict",
                "as came: tail/peak/last s", "replaced: tail/peak/last s");
    auto Report = [&](const char* Name, const std::vector<std::uint8_t>& Injected) {
        double D1, P1, L1, D2, P2, L2;
        const TVerdict V = Run(Injected, false, D1, P1, L1);
        Run(Injected, true, D2, P2, L2);
        std::printf("%-26s %-8s %9.1f %6.0f %9.1f %9.1f %6.0f %9.1f\n", Name,
                    Names[static_cast<int>(V)], D1, P1, L1, D2, P2, L2);
    };
    Report("0xFF", std::vector<std::uint8_t>(DatagramBytes, 0xFF));
    Report("0x00", std::vector<std::uint8_t>(DatagramBytes, 0x00));
    for (unsigned Seed = 1; Seed <= 6; ++Seed) {
        std::mt19937 Random(Seed);
        std::vector<std::uint8_t> Bytes(DatagramBytes);
        for (std::uint8_t& B : Bytes)
            B = static_cast<std::uint8_t>(Random());
        Report(("random, seed " + std::to_string(Seed)).c_str(), Bytes);
        // The same bytes with every lag moved into the encoder's range: garbage the rule cannot
        // tell from speech.
        for (std::size_t B = 0; B < 3; ++B) {
            voice::TGsmBlock Fields = voice::ReadGsmBlock(Bytes.data() + B * GsmBlockBytes);
            for (voice::TGsmFrame& Frame : Fields)
                for (voice::TGsmSubFrame& Sub : Frame.SubFrames)
                    Sub.Lag = static_cast<std::uint8_t>(40 + Sub.Lag % 81);
            const voice::TGsmBlockBytes Packed = voice::PackGsmBlock(Fields);
            std::copy(Packed.begin(), Packed.end(), Bytes.begin() + B * GsmBlockBytes);
        }
        Report(("  lags made valid, " + std::to_string(Seed)).c_str(), Bytes);
    }
    // How often uniform random bytes pass the lag rule: 81 of 128 lags are in range.
    std::mt19937 Random(99);
    std::size_t Passed = 0;
    const std::size_t Tries = 1000000;
    TSpeechGate Gate;
    std::vector<std::uint8_t> Bytes(DatagramBytes);
    for (std::size_t T = 0; T < Tries; ++T) {
        for (std::uint8_t& B : Bytes)
            B = static_cast<std::uint8_t>(Random());
        Passed += Gate.Judge(Bytes.data(), DatagramBytes) != TVerdict::Garbled;
    }
    std::printf("random datagrams not judged Garbled: %zu of %zu (expected %.1f)\n", Passed, Tries,
                static_cast<double>(Tries) * std::pow(81.0 / 128.0, 24));
    return 0;
}

int Cost(const char* SpeechPath) {
    TEncoder Encoder;
    const std::vector<std::uint8_t> Datagrams = Encoder.Datagrams(ReadRaw(SpeechPath));
    const std::size_t Count = Datagrams.size() / DatagramBytes;
    std::size_t Speech = 0;
    const std::size_t Rounds = std::max<std::size_t>(1, 2000000 / std::max<std::size_t>(Count, 1));
    const auto Start = std::chrono::steady_clock::now();
    for (std::size_t R = 0; R < Rounds; ++R) {
        TSpeechGate Gate;
        for (std::size_t D = 0; D < Count; ++D)
            Speech +=
                Gate.Judge(Datagrams.data() + D * DatagramBytes, DatagramBytes) == TVerdict::Speech;
    }
    const double Ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count() /
        static_cast<double>(Rounds * Count);
    std::printf("cost: %.1f ns per 195-byte datagram over %zu datagrams (%zu judged Speech); "
                "2000 datagrams/s take %.4f %% of a core\n",
                Ns, Rounds * Count, Speech, Ns * 2000 / 1e9 * 100);
    return 0;
}

} // namespace

int main(int Argc, char** Argv) {
    const std::string Mode = Argc > 1 ? Argv[1] : "";
    if (Mode == "judge" && (Argc == 4 || Argc == 6))
        return Judge(Argv[2], Argv[3], Argc == 6 ? Argv[4] : nullptr,
                     Argc == 6 ? Argv[5] : nullptr);
    if (Mode == "header") {
        std::printf("%-30s %6s %6s %8s %8s   %6s %8s %8s  %7s %6s %6s %6s %6s\n", "condition",
                    "dgrams", "speech", "cut", "cut-pre", "noise", "false", "held", "learn",
                    "garbl", "floor", "n-max", "s-min");
        return 0;
    }
    if (Mode == "garble")
        return Garble();
    if (Mode == "cost" && Argc == 3)
        return Cost(Argv[2]);
    std::fprintf(stderr, "usage: speech_gate_bench judge LABEL SPEECH.raw [NOISE.raw] | header | "
                         "garble | cost SPEECH.raw\n");
    return 2;
}
