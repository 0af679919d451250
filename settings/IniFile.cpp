// "profile.ini": integers read through the system's profile functions, and
// line-level edits that keep everything else byte for byte: comments, blank
// lines, other sections and keys, their spelling, the line ends and the
// encoding. Lines are decoded one at a time only to be looked at.
#include "settings/IniFile.h"
#include "app/FileReplace.h"
#include "app/PathText.h"
#include <string.h>

namespace {

// Larger files are not held; they are left as they are.
DWORD const maxFileBytes = 0x4000000;

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The profile functions compare section and key names without regard to case.
bool SameName(const wchar_t* a, int aLength, const wchar_t* b)
{
    return CompareStringOrdinal(a, aLength, b, -1, TRUE) == CSTR_EQUAL;
}

// One line of the file: where it starts, where its text ends (before CR LF)
// and where the next line starts.
struct LineSpan {
    DWORD start;
    DWORD textEnd;
    DWORD end;
};

}  // namespace

IniFile::IniFile() : path(ProfilePath(L"profile.ini")), bytes(0), size(0), encoding(ansi), wasEmpty(false)
{
}

IniFile::~IniFile()
{
    FreeString(path);
    path = 0;
    if (bytes)
        HeapFree(GetProcessHeap(), 0, bytes);
    bytes = 0;
}

int IniFile::ReadInt(int defaultValue, const wchar_t* section, const wchar_t* key) const
{
    // The default goes in as text, so an absent key reads back as the default
    // while an empty value reads as 0.
    wchar_t fallback[16];
    wsprintfW(fallback, L"%d", defaultValue);
    // Without a path the profile functions would read win.ini instead.
    wchar_t* text = path ? AllocString(1024) : 0;
    if (!text)
        return defaultValue;
    GetPrivateProfileStringW(section, key, fallback, text, 1024, path);
    int value = ParseDecimal(text);
    FreeString(text);
    return value;
}

DWORD IniFile::MarkSize() const
{
    return encoding == utf8 ? 3 : encoding == utf16 ? 2 : 0;
}

unsigned IniFile::UnitAt(DWORD at) const
{
    if (encoding == utf16)
        return at + 1 < size ? bytes[at] | (bytes[at + 1] << 8) : 0;
    return bytes[at];
}

bool IniFile::Load()
{
    if (!path)
        return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        wasEmpty = true;
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    DWORD high = 0;
    DWORD length = GetFileSize(file, &high);
    bool whole = false;
    if (high == 0 && length <= maxFileBytes) {
        bytes = (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length + 2);
        DWORD read = 0;
        whole = bytes && (length == 0 || (ReadFile(file, bytes, length, &read, 0) && read == length));
        size = length;
    }
    CloseHandle(file);
    if (!whole)
        return false;
    wasEmpty = size == 0;
    // The marks the profile functions go by. Windows documents UTF-16 (LE)
    // files with their mark and ANSI files; Wine also reads UTF-8 by its mark,
    // and big-endian UTF-16, which is rare enough to be left as it is rather
    // than written in another encoding.
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return false;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        encoding = utf16;
    else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        encoding = utf8;
    return true;
}

wchar_t* IniFile::Decode(DWORD from, DWORD to) const
{
    int count = 0;
    if (Unit() == 2) {
        count = (int)((to - from) / 2);
    } else if (to > from) {
        count = MultiByteToWideChar(encoding == utf8 ? CP_UTF8 : CP_ACP, 0, (const char*)bytes + from,
                                    (int)(to - from), 0, 0);
        if (count <= 0)
            count = 0;
    }
    wchar_t* text = AllocString(count + 1);
    if (!text)
        return 0;
    if (Unit() == 2) {
        for (int i = 0; i < count; i++)
            text[i] = (wchar_t)UnitAt(from + 2 * i);
    } else if (count > 0) {
        MultiByteToWideChar(encoding == utf8 ? CP_UTF8 : CP_ACP, 0, (const char*)bytes + from, (int)(to - from),
                            text, count);
    }
    return text;
}

void IniFile::Encode(const wchar_t* text, BYTE* out, DWORD* used) const
{
    int length = lstrlenW(text);
    if (length == 0)
        return;
    if (Unit() == 2) {
        for (int i = 0; i < length; i++) {
            if (out) {
                out[*used] = (BYTE)(text[i] & 0xFF);
                out[*used + 1] = (BYTE)(text[i] >> 8);
            }
            *used += 2;
        }
        return;
    }
    // Without best-fit mapping a character the code page lacks becomes the
    // default character, which no file name holds, rather than a look-alike
    // that might name another file.
    UINT page = encoding == utf8 ? CP_UTF8 : CP_ACP;
    DWORD flags = encoding == utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int count = WideCharToMultiByte(page, flags, text, length, 0, 0, 0, 0);
    if (count <= 0)
        return;
    if (out)
        WideCharToMultiByte(page, flags, text, length, (char*)out + *used, count, 0, 0);
    *used += (DWORD)count;
}

bool IniFile::Splice(DWORD from, DWORD to, const wchar_t* const* pieces, int count)
{
    DWORD added = 0;
    for (int i = 0; i < count; i++)
        Encode(pieces[i], 0, &added);
    if (added > maxFileBytes || size - (to - from) > maxFileBytes - added)
        return false;
    DWORD total = size - (to - from) + added;
    BYTE* joined = (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, total + 2);
    if (!joined)
        return false;
    if (from > 0)
        memcpy(joined, bytes, from);
    DWORD used = from;
    for (int i = 0; i < count; i++)
        Encode(pieces[i], joined, &used);
    if (size > to)
        memcpy(joined + used, bytes + to, size - to);
    if (bytes)
        HeapFree(GetProcessHeap(), 0, bytes);
    bytes = joined;
    size = total;
    return true;
}

bool IniFile::Set(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    // A new file holds ANSI text, as the profile functions make it, unless
    // a value needs characters the code page lacks; then it is UTF-16 with
    // its mark, which the profile functions read as well. What this run put
    // into it so far is plain ASCII and goes along.
    if (wasEmpty && encoding == ansi) {
        BOOL lost = FALSE;
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, value, -1, 0, 0, 0, &lost);
        wchar_t* written = lost ? Decode(0, size) : 0;
        if (written) {
            wchar_t mark[2] = {0xFEFF, 0};
            const wchar_t* pieces[] = {mark, written};
            encoding = utf16;
            if (!Splice(0, size, pieces, 2))
                encoding = ansi;
            FreeString(written);
        }
    }
    DWORD unit = Unit();
    const wchar_t* lineEnd = L"\r\n";  // or its LF alone
    bool lineEndKnown = false;
    bool inSection = false;
    DWORD insertAt = size;         // where a missing key or section goes
    bool insertAfterUnended = false;
    bool sectionFound = false;
    DWORD at = MarkSize();
    if (at > size)
        at = size;
    while (at < size) {
        LineSpan line = {at, size, size};
        for (DWORD p = at; p + unit <= size; p += unit) {
            if (UnitAt(p) == L'\n') {
                line.textEnd = p;
                line.end = p + unit;
                if (p >= at + unit && UnitAt(p - unit) == L'\r')
                    line.textEnd = p - unit;
                break;
            }
        }
        // New lines end as the file's lines do.
        if (!lineEndKnown && line.end != line.textEnd) {
            if (line.end - line.textEnd == unit)
                lineEnd++;
            lineEndKnown = true;
        }
        at = line.end;
        wchar_t* text = Decode(line.start, line.textEnd);
        if (!text)
            return false;
        wchar_t* t = text;
        while (IsBlank(*t))
            t++;
        if (*t == L'[') {
            if (inSection) {
                FreeString(text);
                break;
            }
            const wchar_t* name = t + 1;
            const wchar_t* close = 0;
            for (const wchar_t* p = name; *p; p++) {
                if (*p == L']')
                    close = p;
            }
            const wchar_t* nameEnd = close ? close : name + lstrlenW(name);
            while (name < nameEnd && IsBlank(*name))
                name++;
            while (nameEnd > name && IsBlank(nameEnd[-1]))
                nameEnd--;
            if (!sectionFound && SameName(name, (int)(nameEnd - name), section)) {
                inSection = true;
                sectionFound = true;
                insertAt = line.end;
                insertAfterUnended = line.end == line.textEnd;
            }
            FreeString(text);
            continue;
        }
        if (!inSection || *t == 0) {
            FreeString(text);
            continue;
        }
        insertAt = line.end;
        insertAfterUnended = line.end == line.textEnd;
        if (*t == L';') {
            FreeString(text);
            continue;
        }
        wchar_t* equals = t;
        while (*equals && *equals != L'=')
            equals++;
        wchar_t* nameEnd = equals;
        while (nameEnd > t && IsBlank(nameEnd[-1]))
            nameEnd--;
        if (SameName(t, (int)(nameEnd - t), key)) {
            // The line keeps what stands up to its "=", and its line end.
            bool hasEquals = *equals == L'=';
            if (hasEquals)
                equals[1] = 0;
            else
                *nameEnd = 0;
            const wchar_t* pieces[] = {text, hasEquals ? L"" : L"=", value};
            bool done = Splice(line.start, line.textEnd, pieces, 3);
            FreeString(text);
            return done;
        }
        FreeString(text);
    }
    const wchar_t* before = insertAfterUnended && insertAt > MarkSize() ? lineEnd : L"";
    if (sectionFound) {
        const wchar_t* pieces[] = {before, key, L"=", value, lineEnd};
        return Splice(insertAt, insertAt, pieces, 5);
    }
    // A new section goes at the end, after a line end for a last line
    // without one.
    bool unended = size > MarkSize() && (size < unit || UnitAt(size - unit) != L'\n');
    const wchar_t* pieces[] = {unended ? lineEnd : L"", L"[", section, L"]", lineEnd, key, L"=", value, lineEnd};
    return Splice(size, size, pieces, 9);
}

bool IniFile::Save() const
{
    return ReplaceFileBytes(path, bytes ? bytes : (const BYTE*)"", size);
}
