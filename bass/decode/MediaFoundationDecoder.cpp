// Media Foundation decoding. mfplat and mfreadwrite are loaded at run time so that this library
// loads on systems without them. The reader is created on a short-lived thread of its own in
// the multithreaded apartment, so the caller's thread keeps whatever COM state it has; the
// objects are free-threaded and the mixer thread, also in that apartment, reads from them.
// The caller waits for that thread a few seconds at most: a system decoder that never answers
// (Wine's, on a cut MP4, once in a while) costs a refused file, not a hung player.
#include "decode/MediaFoundationDecoder.h"
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

typedef HRESULT(WINAPI *StartupFn)(ULONG, DWORD);
typedef HRESULT(WINAPI *ByteStreamOnStreamFn)(IStream *, IMFByteStream **);
typedef HRESULT(WINAPI *CreateMediaTypeFn)(IMFMediaType **);
typedef HRESULT(WINAPI *ReaderFromUrlFn)(LPCWSTR, IMFAttributes *, IMFSourceReader **);
typedef HRESULT(WINAPI *ReaderFromByteStreamFn)(IMFByteStream *, IMFAttributes *, IMFSourceReader **);

struct MfApi {
    bool ok;
    ByteStreamOnStreamFn byteStreamOnStream;
    CreateMediaTypeFn createMediaType;
    ReaderFromUrlFn readerFromUrl;
    ReaderFromByteStreamFn readerFromByteStream;
};
MfApi api;

// From the system folder by full path, never from the current directory; a full path also
// works on systems whose LoadLibraryExW lacks the search flags.
HMODULE LoadSystemLibrary(const WCHAR *name)
{
    WCHAR path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    lstrcatW(path, L"\\");
    lstrcatW(path, name);
    return LoadLibraryW(path);
}

// Once per process, on the first opening thread (in the multithreaded apartment).
BOOL CALLBACK LoadApiOnce(PINIT_ONCE, PVOID, PVOID *)
{
    HMODULE plat = LoadSystemLibrary(L"mfplat.dll");
    HMODULE rw = LoadSystemLibrary(L"mfreadwrite.dll");
    if (!plat || !rw)
        return TRUE;
    StartupFn startup = (StartupFn)(void *)GetProcAddress(plat, "MFStartup");
    api.byteStreamOnStream = (ByteStreamOnStreamFn)(void *)GetProcAddress(plat, "MFCreateMFByteStreamOnStream");
    api.createMediaType = (CreateMediaTypeFn)(void *)GetProcAddress(plat, "MFCreateMediaType");
    api.readerFromUrl = (ReaderFromUrlFn)(void *)GetProcAddress(rw, "MFCreateSourceReaderFromURL");
    api.readerFromByteStream = (ReaderFromByteStreamFn)(void *)GetProcAddress(rw, "MFCreateSourceReaderFromByteStream");
    if (startup && api.byteStreamOnStream && api.createMediaType && api.readerFromUrl && api.readerFromByteStream)
        api.ok = SUCCEEDED(startup(MF_VERSION, MFSTARTUP_LITE));
    return TRUE;
}

INIT_ONCE apiOnce = INIT_ONCE_STATIC_INIT;

bool LoadApi()
{
    InitOnceExecuteOnce(&apiOnce, LoadApiOnce, nullptr, nullptr);
    return api.ok;
}

class MediaFoundationDecoder : public Decoder {
public:
    ~MediaFoundationDecoder() override
    {
        if (buffer_) {
            buffer_->Unlock();
            buffer_->Release();
        }
        if (reader_)
            reader_->Release();
    }

    // Runs on the opening thread: from the file at path, or else from the whole file's bytes in
    // memory, which then belong to the reader.
    bool Open(const WCHAR *path, HGLOBAL *memory)
    {
        if (!LoadApi())
            return false;
        HRESULT hr;
        if (path) {
            hr = api.readerFromUrl(path, nullptr, &reader_);
        } else {
            IStream *stream = nullptr;
            if (FAILED(CreateStreamOnHGlobal(*memory, TRUE, &stream)))
                return false;
            *memory = nullptr;  // the stream frees it
            IMFByteStream *bytes = nullptr;
            hr = api.byteStreamOnStream(stream, &bytes);
            stream->Release();
            if (FAILED(hr))
                return false;
            hr = api.readerFromByteStream(bytes, nullptr, &reader_);
            bytes->Release();
        }
        if (FAILED(hr) || !reader_)
            return false;
        reader_->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE);
        if (FAILED(reader_->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, TRUE)))
            return false;
        IMFMediaType *want = nullptr;
        if (FAILED(api.createMediaType(&want)))
            return false;
        want->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        want->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
        hr = reader_->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, want);
        want->Release();
        if (FAILED(hr))
            return false;
        IMFMediaType *got = nullptr;
        if (FAILED(reader_->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &got)))
            return false;
        UINT32 channels = 0, rate = 0, bits = 0, mask = 0;
        got->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
        got->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
        got->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
        got->GetUINT32(MF_MT_AUDIO_CHANNEL_MASK, &mask);
        got->Release();
        if (channels < 1 || channels > 32 || rate < 1000 || rate > 768000 || bits != 32)
            return false;
        channels_ = (int)channels;
        sampleRate_ = (int)rate;
        channelMask_ = mask;
        return true;
    }

    int Read(float *out, int maxFrames) override
    {
        int done = 0;
        while (done < maxFrames) {
            if (pos_ >= len_ && !NextSample())
                break;
            DWORD frameBytes = 4 * channels_;
            int n = (int)((len_ - pos_) / frameBytes);
            if (n > maxFrames - done)
                n = maxFrames - done;
            if (n <= 0) {
                pos_ = len_;
                continue;
            }
            memcpy(out + done * channels_, data_ + pos_, n * frameBytes);
            pos_ += n * frameBytes;
            done += n;
        }
        return done;
    }

    bool Rewind() override
    {
        if (!JumpTo(0))
            return false;
        fromStart_ = true;
        return true;
    }

    // SetCurrentPosition does not promise an exact seek: the reader lands where the content lets
    // it and the caller reads on to the place it wants by the samples' time stamps. So the jump
    // goes a second before the target, the time stamp of a block says which frame it starts with,
    // a landing past the target jumps again further back, and the rest is decoded and dropped; a
    // decoder that starts again settles within that second (AAC's blocks overlap), so the target
    // gets what a decode from the start gives there. The first block after a jump is not counted
    // from: Wine's reader cuts it to the time asked, and its stamp may then say a frame later
    // than its first sample (in FLAC, near the end of a file); the second block is whole.
    bool Seek(uint64_t frame) override
    {
        if (!originKnown_ && !(Rewind() && NextSample() && NextSample() && originKnown_))
            return Decoder::Seek(frame);
        uint64_t back = (uint64_t)sampleRate_ * kSeekMarginSeconds;
        for (int tries = 0; tries < kSeekTries && frame > back; tries++) {
            uint64_t from = frame - back;
            if (from > kMaxSeekFrame)
                break;
            int64_t to = (int64_t)from + originFrames_;  // origin: below 2^40 frames by kMaxTime
            if (to > (int64_t)kMaxSeekFrame || !JumpTo(to) || !NextSample() || !NextSample() || !blockTimed_)
                break;
            int64_t landed = FrameAt(blockTime_);
            if (blockTime_ % 10000 == 0)
                landed = OnBlockGrid(landed);
            if (landed >= 0 && (uint64_t)landed <= frame)
                return Skip(frame - (uint64_t)landed);
            // Past the target (or before the first frame, which no stamp should say): further
            // back, by what it overshot too.
            uint64_t over = landed > 0 ? (uint64_t)landed - frame : 0;
            back = back * 2 + over;
        }
        return Decoder::Seek(frame);
    }

    // The source's duration: a container's figure, which the codec's priming and padding may
    // make differ from what decoding gives by a few frames.
    int64_t Length(bool *exact) override
    {
        *exact = false;
        if (duration_ < 0) {
            duration_ = 0;
            PROPVARIANT d;
            PropVariantInit(&d);
            if (SUCCEEDED(reader_->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &d))) {
                if (d.vt == VT_UI8 && d.uhVal.QuadPart < (1ull << 50))
                    duration_ = (int64_t)(d.uhVal.QuadPart * (uint64_t)sampleRate_ / 10000000u);
                PropVariantClear(&d);
            }
        }
        return duration_ > 0 ? duration_ : -1;
    }

private:
    static const uint64_t kSeekMarginSeconds = 1;
    static const int kSeekTries = 3;
    static const int kGridBlocks = 16;  // blocks from the start whose sizes are compared
    static const uint64_t kMaxSeekFrame = (1ull << 40) - 1;  // keeps frame * 10^7 inside 64 bits
    // Time stamps believed: up to 244 hours, which keeps time * rate inside 64 bits.
    static const int64_t kMaxTime = 1ll << 43;

    // Moves the source reader to a frame on its time line (the frames a decode from the start
    // counts, plus originFrames_); the blocks read next say where it landed.
    bool JumpTo(int64_t frame)
    {
        DropBuffer();
        ended_ = false;
        fromStart_ = frame <= 0;
        blocks_ = 0;
        PROPVARIANT at;
        PropVariantInit(&at);
        at.vt = VT_I8;
        at.hVal.QuadPart = frame <= 0 ? 0 : (int64_t)((uint64_t)frame * 10000000u / (uint64_t)sampleRate_);
        return SUCCEEDED(reader_->SetCurrentPosition(GUID_NULL, at));
    }

    // The frame of a decode from the start that a time stamp falls on; rounded to the nearest,
    // since 100-ns units divide no usual rate evenly. Negative before the first frame.
    int64_t FrameAt(int64_t time) const
    {
        return (int64_t)(((uint64_t)time * (uint64_t)sampleRate_ + 5000000u) / 10000000u) - originFrames_;
    }

    // ASF gives its time stamps in whole milliseconds, so a WMA block's stamp may say a frame
    // some 20 frames off its first sample. For a stamp of whole milliseconds, where the blocks
    // from the start were all of one size (as in WMA), a frame within a millisecond of a block
    // boundary on that grid is that boundary; anything else is left as the stamp said (FLAC's
    // and AAC's stamps are exact to the 100 ns).
    int64_t OnBlockGrid(int64_t frame) const
    {
        int64_t block = (int64_t)blockFrames_, first = (int64_t)firstBlockFrames_;
        if (frame < first || block <= 0)
            return frame;
        int64_t k = (frame - first + block / 2) / block;
        int64_t boundary = first + k * block;
        int64_t off = frame > boundary ? frame - boundary : boundary - frame;
        return off <= sampleRate_ / 1000 + 1 ? boundary : frame;
    }

    void DropBuffer()
    {
        if (buffer_) {
            buffer_->Unlock();
            buffer_->Release();
            buffer_ = nullptr;
        }
        data_ = nullptr;
        pos_ = len_ = 0;
    }

    bool NextSample()
    {
        DropBuffer();
        while (!ended_) {
            DWORD flags = 0;
            IMFSample *sample = nullptr;
            HRESULT hr = reader_->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, nullptr, &sample);
            if (FAILED(hr) || (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR |
                                        MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED))) {
                ended_ = true;
                if (sample)
                    sample->Release();
                return false;
            }
            if (!sample)
                continue;
            LONGLONG time = 0;
            bool timed = SUCCEEDED(sample->GetSampleTime(&time)) && time >= 0 && time < kMaxTime;
            blockTimed_ = timed;
            blockTime_ = time;
            hr = sample->ConvertToContiguousBuffer(&buffer_);
            sample->Release();
            if (FAILED(hr) || !buffer_) {
                buffer_ = nullptr;
                ended_ = true;
                return false;
            }
            BYTE *p = nullptr;
            DWORD len = 0;
            if (FAILED(buffer_->Lock(&p, nullptr, &len))) {
                buffer_->Release();
                buffer_ = nullptr;
                ended_ = true;
                return false;
            }
            data_ = p;
            len_ = len;
            pos_ = 0;
            if (len_ > 0) {
                // From the start, the second block's stamp less the first block's frames is
                // where the time line has its frame 0.
                DWORD frames = len_ / (4 * channels_);
                if (fromStart_ && blocks_ == 1 && timed && !originKnown_) {
                    originKnown_ = true;
                    originFrames_ = (int64_t)(((uint64_t)time * (uint64_t)sampleRate_ + 5000000u) / 10000000u) -
                                    (int64_t)startBlockFrames_;
                    firstBlockFrames_ = startBlockFrames_;
                    blockFrames_ = frames;
                }
                // The grid holds while every block from the start has the second's size.
                if (fromStart_ && blocks_ >= 2 && frames != blockFrames_ && blocks_ < kGridBlocks)
                    blockFrames_ = 0;
                if (blocks_ == 0)
                    startBlockFrames_ = frames;
                blocks_++;
                return true;
            }
            DropBuffer();
        }
        return false;
    }

    IMFSourceReader *reader_ = nullptr;
    IMFMediaBuffer *buffer_ = nullptr;
    const BYTE *data_ = nullptr;
    DWORD pos_ = 0, len_ = 0;
    bool ended_ = false;
    int64_t duration_ = -1;
    bool fromStart_ = true;      // the reader went to the first frame (opening, a rewind)
    int blocks_ = 0;             // blocks read since then or since the last jump
    DWORD startBlockFrames_ = 0; // frames of the first of them
    DWORD firstBlockFrames_ = 0; // frames of the first block from the start
    DWORD blockFrames_ = 0;      // of every block after it, 0 when they differ
    bool blockTimed_ = false;    // the block last read had a time stamp
    int64_t blockTime_ = 0;      // and this was it (100-ns units)
    bool originKnown_ = false;
    int64_t originFrames_ = 0;   // frames on the time line before the first frame decoded
};

// What the caller hands the opening thread. Either may give up the job first: the other frees it
// (the caller after a bounded wait, the thread when it comes back late), so the thread never
// touches the caller's source and the caller never waits for ever.
struct OpenJob {
    volatile LONG holders;  // the caller and the thread
    WCHAR *path;            // a copy, or null for the bytes
    HGLOBAL memory;         // the whole file, until the reader takes it
    MediaFoundationDecoder *result;
    HMODULE library;        // the thread's reference on this library
};

const DWORD kOpenLimitMs = 5000;

void FreeJob(OpenJob *job)
{
    if (job->memory)
        GlobalFree(job->memory);
    free(job->path);
    free(job);
}

DWORD WINAPI OpenThread(void *arg)
{
    OpenJob *job = static_cast<OpenJob *>(arg);
    HMODULE library = job->library;  // the job may be gone once this thread lets go of it
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MediaFoundationDecoder *d = SUCCEEDED(com) ? new (std::nothrow) MediaFoundationDecoder() : nullptr;
    if (d && !d->Open(job->path, &job->memory)) {
        delete d;
        d = nullptr;
    }
    job->result = d;
    if (InterlockedDecrement(&job->holders) == 0) {
        // The caller gave up on this one: its reader goes while the apartment is still joined.
        delete job->result;
        FreeJob(job);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    // A thread given up on may come back after the process has unloaded the library: its own
    // reference keeps the code it returns into.
    FreeLibraryAndExitThread(library, 0);
    return 0;
}

// The whole of src in a movable global block, as the stream on it needs; null when too big.
HGLOBAL CopyToGlobal(ByteSource &src)
{
    uint64_t size = src.Size();
    if (size == 0 || size > (256u << 20))
        return nullptr;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)size);
    void *p = mem ? GlobalLock(mem) : nullptr;
    size_t got = p ? src.ReadAt(0, p, (size_t)size) : 0;
    if (p)
        GlobalUnlock(mem);
    if (mem && got != size) {
        GlobalFree(mem);
        mem = nullptr;
    }
    return mem;
}

}  // namespace

Decoder *CreateMediaFoundationDecoder(ByteSource &src, const WCHAR *path)
{
    OpenJob *job = static_cast<OpenJob *>(calloc(1, sizeof(OpenJob)));
    if (!job)
        return nullptr;
    job->holders = 2;
    if (path) {
        size_t n = wcslen(path) + 1;
        job->path = static_cast<WCHAR *>(malloc(n * sizeof(WCHAR)));
        if (job->path)
            memcpy(job->path, path, n * sizeof(WCHAR));
    } else {
        job->memory = CopyToGlobal(src);
    }
    if (!(job->path || job->memory) ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void *)FreeJob, &job->library)) {
        FreeJob(job);
        return nullptr;
    }
    HANDLE t = CreateThread(nullptr, 256 * 1024, OpenThread, job, 0, nullptr);
    if (!t) {
        FreeLibrary(job->library);
        FreeJob(job);
        return nullptr;
    }
    DWORD waited = WaitForSingleObject(t, kOpenLimitMs);
    CloseHandle(t);
    // The thread has let go of the job when it ended, or just now after the wait gave up.
    if (waited != WAIT_OBJECT_0 && InterlockedDecrement(&job->holders) != 0)
        return nullptr;
    Decoder *d = job->result;
    FreeJob(job);
    return d;
}
