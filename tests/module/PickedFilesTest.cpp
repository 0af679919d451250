// The open dialog's multi-select answer turned into full paths, and its
// filter built from the player's extensions.
#include <gtest/gtest.h>
#include <string>
#include "module/FileDialogs.h"
#include "module/ModuleHeap.h"

namespace {

// The dialog's answer from a literal: every embedded zero kept, and c_str()
// adds the final one that ends the list.
template <size_t N>
std::wstring Answer(const wchar_t (&text)[N]) {
    return std::wstring(text, N - 1);
}

std::wstring Joined(const std::wstring& answer) {
    wchar_t* list = JoinPickedFilesAlloc(answer.c_str());
    if (!list) return L"<null>";
    std::wstring out;
    for (const wchar_t* p = list; *p; p += lstrlenW(p) + 1) out += std::wstring(p) + L"|";
    FreeBlock(list);
    return out;
}

TEST(PickedFiles, JoinsTheFolderWithEachName) {
    struct Case { std::wstring answer; std::wstring paths; } const cases[] = {
        {Answer(L"C:\\Music\\Jazz\0a.mp3\0b c.ogg\0"), L"C:\\Music\\Jazz\\a.mp3|C:\\Music\\Jazz\\b c.ogg|"},
        {Answer(L"C:\\\0a.mp3\0b.mp3\0"), L"C:\\a.mp3|C:\\b.mp3|"},
        {Answer(L"C:\\Music\\one.mp3\0"), L"C:\\Music\\one.mp3|"},
        {Answer(L"\\\\server\\曲\0x.wav\0"), L"\\\\server\\曲\\x.wav|"},
        {Answer(L"\0"), L"<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Joined(c.answer), c.paths);
}

// The filter's pairs of text and pattern, each ended by "|".
std::wstring Filter(const wchar_t* extensions) {
    wchar_t* filter = BuildFileFilterAlloc(extensions);
    if (!filter) return L"<null>";
    std::wstring out;
    for (const wchar_t* p = filter; *p; p += lstrlenW(p) + 1) out += std::wstring(p) + L"|";
    FreeBlock(filter);
    return out;
}

TEST(PickedFiles, FilterFollowsTheExtensionsThePlayerAccepts) {
    struct Case { const wchar_t* extensions; std::wstring filter; } const cases[] = {
        {L".mp3;.ogg;.wav;.wma", L"音声ファイル (*.mp3;*.ogg;*.wav;*.wma)|*.mp3;*.ogg;*.wav;*.wma|"
                                 L"すべてのファイル (*.*)|*.*|"},
        {L".FLAC", L"音声ファイル (*.FLAC)|*.FLAC|すべてのファイル (*.*)|*.*|"},
        {L".mp3;;.opus;", L"音声ファイル (*.mp3;*.opus)|*.mp3;*.opus|すべてのファイル (*.*)|*.*|"},
        {L"README;.mp3", L"音声ファイル (README;*.mp3)|README;*.mp3|すべてのファイル (*.*)|*.*|"},
        {L"", L"すべてのファイル (*.*)|*.*|"},
        {L";;", L"すべてのファイル (*.*)|*.*|"},
    };
    for (const Case& c : cases) EXPECT_EQ(Filter(c.extensions), c.filter) << c.extensions;
}

}  // namespace
