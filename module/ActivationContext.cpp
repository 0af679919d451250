// Creation and activation of the module's activation context.
#include "module/ActivationContext.h"

bool ActivationContext::Create(HMODULE module) {
    Release();
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A path that does not fit is cut and the length comes back as MAX_PATH, so that value counts
    // as failure too.
    if (length == 0 || length >= MAX_PATH) return false;
    ACTCTXW request;
    memset(&request, 0, sizeof(request));
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path;
    request.hModule = module;
    // The manifest resource of a library that isolates itself: number 2.
    request.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE created = CreateActCtxW(&request);
    // Failure is INVALID_HANDLE_VALUE, not null; returning before the assignment leaves handle
    // null, which ActivationScope takes as nothing to activate.
    if (created == INVALID_HANDLE_VALUE) return false;
    handle = created;
    return true;
}

void ActivationContext::Release() {
    if (handle) ReleaseActCtx(handle);
    handle = nullptr;
}

ActivationScope::ActivationScope(const ActivationContext& context) : cookie(0), active(false) {
    if (context.handle) active = ActivateActCtx(context.handle, &cookie) != FALSE;
}

ActivationScope::~ActivationScope() {
    // Only a successful activation has a cookie to give back; scopes on one thread must end in
    // reverse order.
    if (active) DeactivateActCtx(0, cookie);
}
