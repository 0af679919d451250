// Placeholder until this part is written.
#include "playback/Player.h"
Player::Player() : initType(1), mute(false), playMode(2), channel(0), volume(100), sync(0) {}
void Player::PlayCurrent() {}
bool Player::CreateStream(const wchar_t*) { return false; }
void Player::Stop() {}
void Player::Pause() {}
void Player::FreeStream() {}
void PlayCommand() {}
void CALLBACK EndSyncProc(DWORD, DWORD, DWORD, DWORD) {}
void OnTrackEnd(DWORD) {}
