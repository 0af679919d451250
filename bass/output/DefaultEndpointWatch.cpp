// The default output watch: registration and the one notification that matters.
#include "output/DefaultEndpointWatch.h"

namespace {
const GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kIidNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
}

bool DefaultEndpointWatch::Start(IMMDeviceEnumerator *devices)
{
    if (devices_ || !devices || FAILED(devices->RegisterEndpointNotificationCallback(this)))
        return false;
    devices_ = devices;
    return true;
}

void DefaultEndpointWatch::Stop()
{
    if (devices_)
        devices_->UnregisterEndpointNotificationCallback(this);
    devices_ = nullptr;
}

HRESULT STDMETHODCALLTYPE DefaultEndpointWatch::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, kIidNotificationClient)) {
        *out = static_cast<IMMNotificationClient *>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The library opens the console role's endpoint, so that is the one to follow.
HRESULT STDMETHODCALLTYPE DefaultEndpointWatch::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR)
{
    if (flow == eRender && role == eConsole)
        InterlockedExchange(&changed_, 1);
    return S_OK;
}
