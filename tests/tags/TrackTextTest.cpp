// The line of a track by format, as the player's notice uses it: which fields fill in, how a
// missing field takes its separator along, and cuts at a character boundary.
#include "TrackText.h"
#include <gtest/gtest.h>
#include <string.h>
#include <wchar.h>

namespace {

struct FormatCase {
    const wchar_t *format;
    const wchar_t *title, *artist, *album, *track;
    const wchar_t *expected;  // "" when the caller must fall back to the file name
};

const FormatCase kFormatCases[] = {
    {L"%artist% - %title%", L"Title", L"Artist", L"", L"", L"Artist - Title"},
    {L"%artist% - %title%", L"Title", L"", L"", L"", L"Title"},
    {L"%artist% - %title%", L"", L"Artist", L"", L"", L"Artist"},
    {L"%artist% - %title%", L"", L"", L"", L"", L""},
    {L"%artist% - %album% - %title%", L"T", L"A", L"", L"", L"A - T"},
    {L"%artist% - %album% - %title%", L"T", L"A", L"B", L"", L"A - B - T"},
    {L"[%track%] %title%", L"T", L"", L"", L"3", L"[3] T"},
    {L"[%track%] %title%", L"T", L"", L"", L"", L"T"},
    {L"%title% (%album%)", L"T", L"", L"B", L"", L"T (B)"},
    {L"%title% (%album%)", L"T", L"", L"", L"", L"T"},
    {L"%filename%", L"", L"", L"", L"", L"01 Track.mp3"},
    {L"%title% / %filename%", L"", L"", L"", L"", L"01 Track.mp3"},
    {L"%artist% - %title%", L"タイトル", L"歌手", L"", L"", L"歌手 - タイトル"},
    // Not a field: stays as it is written, and its closing sign may open a field.
    {L"%year% %title%", L"T", L"", L"", L"", L"%year% T"},
    {L"100% %title%", L"T", L"", L"", L"", L"100% T"},
    {L"no fields", L"T", L"", L"", L"", L"no fields"},
    {L"", L"T", L"A", L"", L"", L""},
    {L"%title", L"T", L"", L"", L"", L"%title"},
};

TEST(TrackText, FormatTable)
{
    for (const FormatCase &c : kFormatCases) {
        TrackInfo info;
        memset(&info, 0, sizeof info);
        wcscpy(info.title, c.title);
        wcscpy(info.artist, c.artist);
        wcscpy(info.album, c.album);
        wcscpy(info.track, c.track);
        wchar_t out[256];
        int n = FormatTrackText(info, L"01 Track.mp3", c.format, out, 256);
        EXPECT_STREQ(c.expected, out) << "format " << (const void *)c.format;
        EXPECT_EQ((int)wcslen(c.expected), n);
    }
}

// Cut to the room there is, never between the halves of a surrogate pair.
TEST(TrackText, CutAtCharacterBoundary)
{
    TrackInfo info;
    memset(&info, 0, sizeof info);
    wcscpy(info.title, L"ab\xD83C\xDFB5z");  // a, b, U+1F3B5, z
    wchar_t out[8];
    const struct { int capacity; const wchar_t *expected; } cuts[] = {
        {1, L""}, {2, L"a"}, {3, L"ab"}, {4, L"ab"}, {5, L"ab\xD83C\xDFB5"}, {6, L"ab\xD83C\xDFB5z"}};
    for (const auto &cut : cuts) {
        wmemset(out, L'#', 8);
        int n = FormatTrackText(info, L"f", L"%title%", out, cut.capacity);
        EXPECT_STREQ(cut.expected, out) << "capacity " << cut.capacity;
        EXPECT_EQ((int)wcslen(cut.expected), n);
        EXPECT_EQ(L'#', out[cut.capacity < 8 ? cut.capacity : 7]) << "wrote past capacity " << cut.capacity;
    }
    EXPECT_EQ(0, FormatTrackText(info, L"f", L"%title%", out, 0));
}

}  // namespace
