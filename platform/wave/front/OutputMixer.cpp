#include "platform/wave/front/OutputMixer.h"

#include <algorithm>
#include <limits>

namespace wave {

TOutputMixer::TStreamId TOutputMixer::AddStream() {
    TStream S;
    S.Id = FNextId++;
    FStreams.push_back(std::move(S));
    return FStreams.back().Id;
}

std::vector<TOutputMixer::TTag> TOutputMixer::RemoveStream(TStreamId Stream) {
    auto It = std::find_if(FStreams.begin(), FStreams.end(),
                           [Stream](const TStream& S) { return S.Id == Stream; });
    if (It == FStreams.end())
        return {};
    auto Tags = TakeAll(*It);
    FStreams.erase(It);
    return Tags;
}

std::vector<TOutputMixer::TTag> TOutputMixer::Flush(TStreamId Stream) {
    TStream* S = Find(Stream);
    return S == nullptr ? std::vector<TTag>{} : TakeAll(*S);
}

std::vector<TOutputMixer::TTag> TOutputMixer::TakeAll(TStream& S) {
    std::vector<TTag> Tags;
    Tags.reserve(S.Mixed.size() + S.Queued.size());
    for (const auto& M : S.Mixed)
        Tags.push_back(M.Tag);
    for (const auto& C : S.Queued)
        Tags.push_back(C.Tag);
    S.Mixed.clear();
    S.Queued.clear();
    S.Outstanding = 0;
    return Tags;
}

bool TOutputMixer::Queue(TStreamId Stream, TTag Tag, std::vector<std::int16_t> Samples) {
    TStream* S = Find(Stream);
    if (S == nullptr)
        return false;
    S->Outstanding += Samples.size();
    S->Queued.push_back(TChunk{Tag, std::move(Samples), 0});
    return true;
}

void TOutputMixer::Mix(std::int16_t* Out, std::size_t Frames) {
    FSum.assign(Frames, 0);
    for (auto& S : FStreams) {
        std::size_t At = 0;
        while (!S.Queued.empty()) {
            TChunk& C = S.Queued.front();
            const std::size_t Left = C.Samples.size() - C.Offset;
            if (Left > 0) {
                if (At == Frames)
                    break;
                const std::size_t Take = std::min(Left, Frames - At);
                const std::int16_t* From = C.Samples.data() + C.Offset;
                for (std::size_t I = 0; I < Take; ++I)
                    FSum[At + I] += From[I];
                At += Take;
                C.Offset += Take;
                if (C.Offset < C.Samples.size())
                    break;
            }
            // Empty buffers finish where the stream stands, so buffers still
            // come back in the order they were written.
            S.Mixed.push_back(TMixed{C.Tag, FPosition + At, C.Samples.size()});
            S.Queued.pop_front();
        }
    }
    constexpr std::int32_t Lo = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t Hi = std::numeric_limits<std::int16_t>::max();
    for (std::size_t I = 0; I < Frames; ++I)
        Out[I] = static_cast<std::int16_t>(std::clamp(FSum[I], Lo, Hi));
    FPosition += Frames;
}

void TOutputMixer::Collect(std::uint64_t Played, std::vector<TDone>& Done) {
    for (auto& S : FStreams) {
        while (!S.Mixed.empty() && S.Mixed.front().End <= Played) {
            Done.push_back(TDone{S.Id, S.Mixed.front().Tag});
            S.Outstanding -= S.Mixed.front().Samples;
            S.Mixed.pop_front();
        }
    }
}

bool TOutputMixer::HasUnmixed() const {
    return std::any_of(FStreams.begin(), FStreams.end(),
                       [](const TStream& S) { return !S.Queued.empty(); });
}

bool TOutputMixer::HasOutstanding() const {
    return std::any_of(FStreams.begin(), FStreams.end(),
                       [](const TStream& S) { return !S.Queued.empty() || !S.Mixed.empty(); });
}

std::size_t TOutputMixer::Outstanding(TStreamId Stream) const {
    const TStream* S = Find(Stream);
    return S == nullptr ? 0 : S->Outstanding;
}

std::size_t TOutputMixer::Buffers(TStreamId Stream) const {
    const TStream* S = Find(Stream);
    return S == nullptr ? 0 : S->Queued.size() + S->Mixed.size();
}

TOutputMixer::TStream* TOutputMixer::Find(TStreamId Stream) {
    for (auto& S : FStreams)
        if (S.Id == Stream)
            return &S;
    return nullptr;
}

const TOutputMixer::TStream* TOutputMixer::Find(TStreamId Stream) const {
    for (const auto& S : FStreams)
        if (S.Id == Stream)
            return &S;
    return nullptr;
}

} // namespace wave
