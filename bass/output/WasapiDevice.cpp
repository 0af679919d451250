// Output to the default endpoint through the audio client in shared mode, without waveOut's own
// thread in between. The engine's buffers are copied into one endpoint buffer that holds the whole
// ring, and a buffer counts as played when the stream's clock has passed its last frame; the
// mixer sleeps until then, timed by the clock. When the user picks another default output, the
// queue is dropped and started again on it.
#include "output/DefaultEndpointWatch.h"
#include "output/DeviceEnumeratorIds.h"
#include "output/KeeperThread.h"
#include "output/OutputDevice.h"
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <new>
#include <string.h>

namespace {

const GUID kIidAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
const GUID kIidRenderClient = {0xF294ACFC, 0x3146, 0x4483, {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};
const GUID kIidAudioClock = {0xCD63314F, 0x3FBA, 0x4A1B, {0x81, 0x2C, 0xEF, 0x96, 0x35, 0x87, 0x28, 0xE7}};
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// What the shared-mode engine mixes the default endpoint at.
struct MixInfo {
    int rate;
    SampleFormat format;
};

// Float where the engine mixes in float (Windows always does), in its channel count; anything
// else (an integer mix format) gets 16-bit stereo, which the engine converts.
SampleFormat FormatFor(const WAVEFORMATEX *f)
{
    SampleFormat out;
    bool isFloat = f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    uint32_t mask = 0;
    if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22) {
        const WAVEFORMATEXTENSIBLE *x = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(f);
        isFloat = memcmp(&x->SubFormat, &kSubtypeFloat, sizeof(GUID)) == 0;
        mask = x->dwChannelMask;
    }
    if (isFloat && f->wBitsPerSample == 32 && f->nChannels >= 1 && f->nChannels <= 8) {
        out.isFloat = true;
        out.channels = f->nChannels;
        out.channelMask = mask;
    }
    return out;
}

// The format handed to Initialize: the one the engine mixes at, so it converts nothing; after a
// move to another endpoint the engine converts where that one mixes otherwise.
WAVEFORMATEXTENSIBLE WaveFormatOf(const SampleFormat &format, int rate)
{
    WAVEFORMATEXTENSIBLE x;
    memset(&x, 0, sizeof x);
    if (!format.isFloat) {
        x.Format = StereoPcm16(rate);
        return x;
    }
    x.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    x.Format.nChannels = (WORD)format.channels;
    x.Format.nSamplesPerSec = (DWORD)rate;
    x.Format.wBitsPerSample = 32;
    x.Format.nBlockAlign = (WORD)(format.channels * 4);
    x.Format.nAvgBytesPerSec = (DWORD)rate * x.Format.nBlockAlign;
    x.Format.cbSize = 22;
    x.Samples.wValidBitsPerSample = 32;
    x.dwChannelMask = format.channelMask;
    if (!x.dwChannelMask)
        x.dwChannelMask = format.channels == 1 ? SPEAKER_FRONT_CENTER : format.channels == 2 ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT) : 0;
    x.SubFormat = kSubtypeFloat;
    return x;
}

// The endpoint buffer asked for: the ring of 8 x 40 ms with room to spare.
const REFERENCE_TIME kBufferDuration = 500 * 10000;
// What is handed to the endpoint at most ahead of the clock, and the low mark at which the mixer
// is woken to hand on more: a cut is heard within kFeedMs, and a late wake-up of the mixer still
// finds 60 ms in the endpoint (less, and a busy machine made Wine's driver run dry now and then).
const int kFeedMs = 100;
inline long long kFeedLowFrames(int rate)
{
    return (long long)rate * 60 / 1000;
}

template <class T> void Release(T *&p)
{
    if (p)
        p->Release();
    p = nullptr;
}

class WasapiDevice : public OutputDevice {
public:
    ~WasapiDevice() override { thread_.Stop(); }

    int MixRate() override
    {
        // On a thread of its own in the multithreaded apartment, as the device's objects are.
        MixInfo info = {0, SampleFormat()};
        HANDLE t = CreateThread(nullptr, 64 * 1024, MixRateProc, &info, 0, nullptr);
        if (t) {
            WaitForSingleObject(t, INFINITE);
            CloseHandle(t);
        }
        format_ = info.format;
        return info.rate;
    }

    SampleFormat Format() override { return format_; }

    bool Open(int rate, int framesPerBuffer, uint8_t *const *buffers) override
    {
        rate_ = rate;
        framesPerBuffer_ = framesPerBuffer;
        buffers_ = buffers;
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        qpf_ = f.QuadPart > 0 ? f.QuadPart : 1;
        // The audio objects are made, kept and released by a thread of this device that stays in
        // the multithreaded apartment for the device's life, so the caller's thread needs no COM
        // and the objects stay valid for the mixer thread, which joins the same apartment.
        return thread_.Start(ThreadProc, this) && opened_;
    }

    void Write(int index, int frames) override
    {
        if (frames < 0)
            frames = 0;
        if ((lost_ || closed_ || watch_.Changed()) && !AnyPending())
            Reset();  // the queue starts afresh: the moment to open the endpoint again
        begin_[index] = written_;
        written_ += frames;
        end_[index] = written_;
        pending_[index] = true;
        order_[(orderHead_ + orderCount_) % kDeviceBuffers] = index;
        orderCount_++;
        if (lost_)
            committed_ = written_;  // timed by the performance counter: nothing to hand on
        Feed();
    }

    bool IsDone(int index) override
    {
        Feed();
        if (!pending_[index])
            return true;
        if (Played() < end_[index])
            return false;
        pending_[index] = false;
        return true;
    }

    void Reset() override
    {
        bool moved = watch_.TakeChange();
        bool wasLost = lost_;
        if (!lost_ && !closed_) {
            client_->Stop();
            if (FAILED(client_->Reset()))
                Lose();
        }
        if (closed_ || moved) {
            closed_ = false;
            OpenDefault();
        } else if (lost_ && ReopenDue()) {
            reopenedAt_ = Now();
            OpenDefault();
        }
        reopened_ = wasLost && !lost_;
        started_ = false;
        held_ = false;
        written_ = 0;
        committed_ = 0;
        orderHead_ = orderCount_ = 0;
        heard_ = 0;
        lostPlayed_ = 0;
        lostAt_ = Now();
        lastPlayed_ = -1;
        lastMove_ = Now();
        lastLookAt_ = 0;
        stepAt_ = 0;
        for (int i = 0; i < kDeviceBuffers; i++)
            pending_[i] = false;
    }

    HANDLE Event() override { return nullptr; }

    // IAudioClient::Stop keeps what the endpoint buffer holds and Start goes on from where the
    // stream stopped; only Reset drops it (Microsoft documents it so, and Wine corks the sound
    // server's stream, keeping its buffer). Resuming thus needs no clock reading at all, which
    // matters under Wine: its clock moves in steps of a period behind the sound heard.
    bool Hold() override
    {
        if (lost_ || closed_ || !started_ || held_ || !AnyPending())
            return false;
        if (FAILED(client_->Stop()))
            return false;
        Played();  // the clock as it stopped; it reads the same until the stream starts again
        held_ = true;
        return true;
    }

    void Resume() override
    {
        if (!held_)
            return;
        held_ = false;
        if (lost_) {
            lostAt_ = Now();  // lost while held: the performance counter times the rest from here
            lostPlayed_ = heard_;
        } else if (FAILED(client_->Start())) {
            Lose();
        }
        lastMove_ = Now();  // a stopped clock is no stall
        stepAt_ = 0;
    }

    bool Moved() override { return watch_.Changed() || (lost_ && ReopenDue()); }

    int KeptFrames(int index, bool *whole) override
    {
        *whole = false;
        if (!pending_[index])
            return 0;
        long long kept = committed_ - begin_[index];
        long long frames = end_[index] - begin_[index];
        *whole = kept >= frames;
        return (int)(kept <= 0 ? 0 : kept >= frames ? frames : kept);
    }

    // What the endpoint buffer holds plays on (Stop and Reset are not called): the next buffer
    // written goes right after it, so a cut neither drops sound the audio engine has already
    // taken nor depends on the clock's idea of what was heard. Microsoft documents that what
    // ReleaseBuffer hands on plays in order and that only Reset, after Stop, flushes it, and
    // IAudioClock::GetPosition as the place of the sample playing now. Under Wine 8 that
    // position is the frames written less GetCurrentPadding, what the sound server has been
    // handed, and the server's sink has rendered up to a period beyond it, so after a Reset the
    // clock could not say which frame was the first not heard (a fade started up to 452 frames
    // early or 430 late); what was handed on is known here to the frame.
    bool CanCut() override { return !lost_ && !closed_ && !held_ && started_ && !watch_.Changed(); }

    void Cut() override
    {
        written_ = committed_;
        orderHead_ = orderCount_ = 0;
        for (int i = 0; i < kDeviceBuffers; i++)
            pending_[i] = false;
    }

    bool Reopened() override { return reopened_; }

    int PlayedFrames(int index) override
    {
        if (!pending_[index])
            return 0;
        long long heard = Played() - begin_[index];
        long long frames = end_[index] - begin_[index];
        return (int)(heard <= 0 ? 0 : heard >= frames ? frames : heard);
    }

    // The system's audio engine keeps working for an open client even when it is stopped (under
    // Wine, a driver thread wakes every period), so an idle device lets go of it altogether.
    void Idle() override
    {
        if (AnyPending() || closed_)
            return;
        if (!lost_) {
            client_->Stop();
            ReleaseClient();
            closed_ = true;
        }
    }

    DWORD WaitMs(int index, bool precise) override
    {
        DWORD ms = Wait(index, precise);
        if (held_ || lost_ || committed_ >= written_)
            return ms;
        // Woken again once what is handed on falls to the low mark, to hand on more.
        long long ahead = committed_ - Played() - kFeedLowFrames(rate_);
        DWORD feed = ahead <= 0 ? 1 : (DWORD)(ahead * 1000 / rate_) + 1;
        return feed < ms ? feed : ms;
    }

    DWORD Wait(int index, bool precise)
    {
        if (!AnyPending() || held_)
            return INFINITE;
        if (!pending_[index])
            return 0;
        long long left = end_[index] - Played();
        if (left <= 0)
            return 0;
        long long now = Now();
        long long ms = (left * 1000 + rate_ - 1) / rate_;
        if (lost_)
            return (DWORD)ms;
        if (now - lastMove_ > qpf_ * 3 * periodMs_ / 1000)
            return 20;  // the clock stands still: a device that starts up or stalls
        // The clock shows the end at the first step after it: one period past the end is sure
        // to see it, with a single wake-up.
        if (!precise)
            return (DWORD)(ms + periodMs_);
        if (ms > periodMs_)
            return (DWORD)(ms - periodMs_);
        // The clock moves in steps of the device period, so it shows a buffer's end at the first
        // step after it, and the end of a stream's last buffer starts the next track. When the
        // time of the last step is known, the mixer wakes just after the next one is due; else,
        // or when that one is late, it looks every millisecond until it sees a step.
        long long period = qpf_ * periodMs_ / 1000;
        if (stepAt_ == 0 || now - stepAt_ > 20 * period || period <= 0)
            return 1;
        long long lastDue = stepAt_ + (now - stepAt_) / period * period;
        if (lastDue > stepAt_ && lastMove_ < lastDue)
            return 1;  // the step due last has not come yet
        return (DWORD)((lastDue + period - now) * 1000 / qpf_ + 1);
    }

private:
    // The shared-mode engine's format of the default endpoint: its rate and samples into *arg (MixInfo).
    static DWORD WINAPI MixRateProc(void *arg)
    {
        HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IMMDeviceEnumerator *devices = nullptr;
        IMMDevice *endpoint = nullptr;
        IAudioClient *client = nullptr;
        WAVEFORMATEX *format = nullptr;
        if (SUCCEEDED(com) && SUCCEEDED(CoCreateInstance(kClsidDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                                         kIidDeviceEnumerator, (void **)&devices)) &&
            SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint)) &&
            SUCCEEDED(endpoint->Activate(kIidAudioClient, CLSCTX_INPROC_SERVER, nullptr, (void **)&client)) &&
            SUCCEEDED(client->GetMixFormat(&format)) && format) {
            MixInfo *info = static_cast<MixInfo *>(arg);
            info->rate = (int)format->nSamplesPerSec;
            info->format = FormatFor(format);
            CoTaskMemFree(format);
        }
        Release(client);
        Release(endpoint);
        Release(devices);
        if (SUCCEEDED(com))
            CoUninitialize();
        return 0;
    }

    static DWORD WINAPI ThreadProc(void *arg)
    {
        static_cast<WasapiDevice *>(arg)->Main();
        return 0;
    }

    void Main()
    {
        HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        opened_ = SUCCEEDED(com) &&
                  SUCCEEDED(CoCreateInstance(kClsidDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                             kIidDeviceEnumerator, (void **)&devices_)) &&
                  Create();
        if (opened_)
            watch_.Start(devices_);  // without it a new default is still taken up at the next opening
        thread_.Ready();
        if (opened_)
            thread_.WaitForQuit();
        watch_.Stop();
        if (client_)
            client_->Stop();
        ReleaseClient();
        Release(devices_);
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    bool Create()
    {
        IMMDevice *endpoint = nullptr;
        bool ok = SUCCEEDED(devices_->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint));
        ok = ok && SUCCEEDED(endpoint->Activate(kIidAudioClient, CLSCTX_INPROC_SERVER, nullptr, (void **)&client_));
        Release(endpoint);
        if (!ok)
            return false;
        WAVEFORMATEXTENSIBLE x = WaveFormatOf(format_, rate_);
        // The shared engine converts what differs from its own format and rate (16-bit samples,
        // another endpoint's); where it cannot, Initialize fails and the library falls back to
        // waveOut, which converts by itself.
        DWORD flags = AUDCLNT_STREAMFLAGS_NOPERSIST | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                      AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
        UINT32 size = 0;
        UINT64 frequency = 0;
        ok = SUCCEEDED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, &x.Format, nullptr));
        ok = ok && SUCCEEDED(client_->GetBufferSize(&size)) && size >= (UINT32)(kDeviceBuffers * framesPerBuffer_);
        ok = ok && SUCCEEDED(client_->GetService(kIidRenderClient, (void **)&render_));
        ok = ok && SUCCEEDED(client_->GetService(kIidAudioClock, (void **)&clock_));
        ok = ok && SUCCEEDED(clock_->GetFrequency(&frequency)) && frequency > 0;
        clockFrequency_ = frequency;
        REFERENCE_TIME period = 0, least = 0;
        if (ok && SUCCEEDED(client_->GetDevicePeriod(&period, &least)) && period >= 10000 && period <= 1000000)
            periodMs_ = (long long)((period + 9999) / 10000);
        return ok;
    }

    // Hands the endpoint what is queued, up to kFeedMs ahead of the clock, in write order. Kept
    // short so a cut (Cut) takes effect within that time while what was handed on plays on.
    void Feed()
    {
        if (lost_ || closed_ || !client_ || held_)
            return;
        long long limit = Played() + (long long)rate_ * kFeedMs / 1000;
        while (orderCount_ > 0 && committed_ < limit) {
            int index = order_[orderHead_];
            if (!pending_[index] || committed_ >= end_[index]) {
                orderHead_ = (orderHead_ + 1) % kDeviceBuffers;
                orderCount_--;
                continue;
            }
            long long n = end_[index] - committed_;
            if (n > limit - committed_)
                n = limit - committed_;
            BYTE *p = nullptr;
            HRESULT hr = render_->GetBuffer((UINT32)n, &p);
            if (SUCCEEDED(hr)) {
                long long from = committed_ - begin_[index];
                memcpy(p, buffers_[index] + (size_t)from * format_.FrameBytes(), (size_t)n * format_.FrameBytes());
                hr = render_->ReleaseBuffer((UINT32)n, 0);
            }
            if (FAILED(hr)) {
                Lose();
                committed_ = written_;
                return;
            }
            committed_ += n;
            if (!started_) {
                started_ = SUCCEEDED(client_->Start());
                if (!started_) {
                    Lose();
                    committed_ = written_;
                    return;
                }
            }
        }
    }

    bool AnyPending() const
    {
        for (int i = 0; i < kDeviceBuffers; i++)
            if (pending_[i])
                return true;
        return false;
    }

    // After the endpoint was lost, a new one (the audio service back, another default device) is
    // tried at most once a second, when the queue starts afresh (Moved asks the engine for that
    // while streams play); until one opens, buffers go on being timed by the performance counter.
    // Called by the mixer, which is in the multithreaded apartment like the thread that made the
    // first objects.
    bool ReopenDue() const { return reopenedAt_ == 0 || Now() - reopenedAt_ >= qpf_; }

    // Lets go of what is held and opens the default endpoint anew; lost when that fails.
    void OpenDefault()
    {
        if (client_)
            client_->Stop();
        ReleaseClient();
        if (Create()) {
            lost_ = false;
            return;
        }
        ReleaseClient();
        Lose();
    }

    void ReleaseClient()
    {
        Release(clock_);
        Release(render_);
        Release(client_);
    }

    // Frames of the stream heard since it was last reset.
    long long Played()
    {
        if (held_)
            return heard_;
        if (!lost_ && clock_) {
            UINT64 position = 0;
            if (SUCCEEDED(clock_->GetPosition(&position, nullptr))) {
                heard_ = (long long)(position / clockFrequency_ * rate_ +
                                     position % clockFrequency_ * rate_ / clockFrequency_);
                Track(heard_);
                return heard_;
            }
            Lose();
        }
        return lostPlayed_ + (Now() - lostAt_) * rate_ / qpf_;
    }

    // Notes when the clock moved, and the time of a step seen within 2 ms of the look before it;
    // the steps after it are expected a period apart.
    void Track(long long played)
    {
        long long now = Now();
        if (played != lastPlayed_) {
            if (lastPlayed_ >= 0 && now - lastLookAt_ <= qpf_ * 2 / 1000)
                stepAt_ = now;
            lastPlayed_ = played;
            lastMove_ = now;
        }
        lastLookAt_ = now;
    }

    // The endpoint went away (unplugged, or the audio service stopped): what is queued is timed by
    // the performance counter from here on, so streams still end and their syncs still fire.
    void Lose()
    {
        if (lost_)
            return;
        lost_ = true;
        lostAt_ = Now();
        lostPlayed_ = heard_;
    }

    long long Now() const
    {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }

    int rate_ = 44100;
    int framesPerBuffer_ = 0;
    uint8_t *const *buffers_ = nullptr;
    SampleFormat format_;
    KeeperThread thread_;
    bool opened_ = false, started_ = false, lost_ = false;
    bool closed_ = false;  // let go of while idle; opened again by the next write
    bool reopened_ = false;
    bool held_ = false;  // stopped with what is queued kept, until Resume or Reset
    IMMDeviceEnumerator *devices_ = nullptr;
    DefaultEndpointWatch watch_;
    IAudioClient *client_ = nullptr;
    IAudioRenderClient *render_ = nullptr;
    IAudioClock *clock_ = nullptr;
    UINT64 clockFrequency_ = 1;
    long long qpf_ = 1, lostAt_ = 0, lostPlayed_ = 0;
    long long written_ = 0, heard_ = 0, lastPlayed_ = -1;
    long long committed_ = 0;  // frames handed to the endpoint buffer; written_ and beyond are ours
    int order_[kDeviceBuffers] = {};  // the buffers written, in order, from orderHead_
    int orderHead_ = 0, orderCount_ = 0;
    long long begin_[kDeviceBuffers] = {}, end_[kDeviceBuffers] = {};
    bool pending_[kDeviceBuffers] = {};
    long long lastMove_ = 0, lastLookAt_ = 0, stepAt_ = 0, reopenedAt_ = 0;
    long long periodMs_ = 10;
};

}  // namespace

OutputDevice *CreateWasapiDevice()
{
    return new (std::nothrow) WasapiDevice();
}
