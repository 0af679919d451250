// Notes when the user picks another default output, so that the audio client can move to it.
// The system calls it on a thread of its own, where nothing may be done with the audio client:
// it only raises a flag for the mixer to find.
#pragma once
#include <windows.h>
#include <mmdeviceapi.h>

class DefaultEndpointWatch : public IMMNotificationClient {
public:
    // Registers with the enumerator, which must outlive Stop.
    bool Start(IMMDeviceEnumerator *devices);
    void Stop();
    // Whether the default output changed since the last TakeChange.
    bool Changed() const { return changed_ != 0; }
    bool TakeChange() { return InterlockedExchange(&changed_, 0) != 0; }

    // The watch is a member of its device, which stops it before it goes: the counts are nominal.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

private:
    IMMDeviceEnumerator *devices_ = nullptr;
    volatile LONG changed_ = 0;
};
