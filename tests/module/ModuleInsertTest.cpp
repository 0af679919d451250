// Files and folders dropped on the window reach the player as insert requests
// before the selected track, or at the end, and the list shows the result.
#include "tests/module/ModuleFixture.h"

namespace {

// Drives one drop per case through the real window and checks both ends: the requests the host
// recorded and what the list, status bar and title then show. Each case starts with three tracks,
// and the fake host's answers decide how far the next insert position moves. The folder must have
// a full path, because the recorded request is compared with it.
std::wstring FolderOnDisk() {
    CreateDirectoryW(L"Dropped Folder", nullptr);
    wchar_t full[MAX_PATH];
    GetFullPathNameW(L"Dropped Folder", MAX_PATH, full, nullptr);
    return full;
}

// Request positions are those in the list as it stands when each request arrives, so earlier
// accepted inserts are already counted in.
struct DropCase {
    const char* name;
    int selected;                     // -1: nothing selected
    std::vector<std::wstring> drop;   // L"<folder>" stands for a real folder
    std::vector<std::pair<UINT, int>> requests;
    int selectedAfter;
    const wchar_t* notice;
};

class DropTest : public ModuleTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, InsertsAtTheRightPositionsAndShowsTheNewList) {
    const DropCase& c = GetParam();
    SetTracks(3, 0);
    Open();
    Select(c.selected);
    // Taken before the drop, because the inserts shift the indexes; afterwards it proves that the
    // selection followed the same track and not the same row.
    std::wstring selectedPath = c.selected >= 0 ? host.tracks[c.selected] : L"";
    std::wstring folder = FolderOnDisk();
    std::vector<std::wstring> paths;
    for (const std::wstring& p : c.drop) paths.push_back(p == L"<folder>" ? folder : p);

    Drop(paths);

    // Stops the test on a mismatch, since the loop below indexes both lists by the same number.
    ASSERT_EQ(host.inserts.size(), c.requests.size());
    for (size_t i = 0; i < c.requests.size(); ++i) {
        EXPECT_EQ(host.inserts[i].message, c.requests[i].first) << i;
        EXPECT_EQ(host.inserts[i].position, c.requests[i].second) << i;
        EXPECT_EQ(host.inserts[i].path, paths[i]) << i;
    }
    ASSERT_EQ(Rows(), static_cast<int>(host.tracks.size()));
    for (int i = 0; i < Rows(); ++i) {
        size_t slash = host.tracks[i].rfind(L'\\');
        EXPECT_EQ(Cell(i, 1), host.tracks[i].substr(slash + 1)) << i;
    }
    EXPECT_EQ(Selected(), c.selectedAfter);
    if (c.selectedAfter >= 0) {
        EXPECT_EQ(host.tracks[c.selectedAfter], selectedPath);
    }
    EXPECT_EQ(StatusText(2), c.notice);
    EXPECT_EQ(StatusText(0), std::to_wstring(host.tracks.size()) + L" 曲");
    EXPECT_EQ(Title(), L"*Kiv - プレイリスト");
}

// The host's answers explain the numbers. A refused notes.txt at 1 returns 0, so y.mp3 is also
// sent to 1 and the selected track moves from 1 to 2. A folder at 3 returns 2, so the next file
// goes to 5 and the notice counts 3 tracks.
INSTANTIATE_TEST_SUITE_P(
    Drops, DropTest,
    ::testing::Values(
        DropCase{"FilesAtTheEnd", -1, {L"C:\\in\\x.mp3", L"C:\\in\\y.mp3"},
                 {{HOST_INSERTFILE, 3}, {HOST_INSERTFILE, 4}}, -1, L"2 曲を追加しました"},
        DropCase{"FilesBeforeTheSelectedTrack", 1, {L"C:\\in\\x.mp3", L"C:\\in\\y.mp3"},
                 {{HOST_INSERTFILE, 1}, {HOST_INSERTFILE, 2}}, 3, L"2 曲を追加しました"},
        DropCase{"RefusedFileDoesNotMoveTheNextPosition", 1, {L"C:\\in\\notes.txt", L"C:\\in\\y.mp3"},
                 {{HOST_INSERTFILE, 1}, {HOST_INSERTFILE, 1}}, 2, L"1 曲を追加しました"},
        DropCase{"FolderThenFileAfterTheFoldersTracks", -1, {L"<folder>", L"C:\\in\\y.mp3"},
                 {{HOST_INSERTFOLDER, 3}, {HOST_INSERTFILE, 5}}, -1, L"3 曲を追加しました"},
        DropCase{"FolderBeforeTheSelectedTrack", 0, {L"<folder>"}, {{HOST_INSERTFOLDER, 0}}, 2,
                 L"2 曲を追加しました"},
        DropCase{"NothingAccepted", -1, {L"C:\\in\\notes.txt"}, {{HOST_INSERTFILE, 3}}, -1,
                 L"追加できる曲はありませんでした"}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
