// The module's own activation context, made from its manifest resource, so the
// controls and dialogs it creates come from common controls version 6 even when
// the program that loads it asked for nothing of the kind.
#pragma once
#include <windows.h>

class ActivationContext {
public:
    HANDLE handle;  // null when none could be made; the window then uses the classic controls

    bool Create(HMODULE module);
    void Release();
};

// Activates the context for the lifetime of the scope.
class ActivationScope {
public:
    explicit ActivationScope(const ActivationContext& context);
    ~ActivationScope();
    ActivationScope(const ActivationScope&) = delete;
    ActivationScope& operator=(const ActivationScope&) = delete;

private:
    ULONG_PTR cookie;
    bool active;
};
