// Where the current track is: its position and length in milliseconds and a seek, through the
// library's byte positions. Each export is looked up at its call, so a library without them
// answers 0 and the player goes on as before.
#include "app/App.h"

static int BytesToMs(DWORD channel, ULONGLONG bytes)
{
    if (bytes == ~(ULONGLONG)0)
        return 0;
    double seconds = theApp->bass.ChannelBytes2Seconds(channel, bytes);
    // Beyond 24 days no int holds it; nothing the player plays is that long.
    if (!(seconds > 0.0) || seconds > 2000000.0)
        return 0;
    // To the nearest: a place sought to the millisecond then reads back as that millisecond.
    return (int)(seconds * 1000.0 + 0.5);
}

int Player::PositionMs()
{
    return BytesToMs(channel, theApp->bass.ChannelBytes("BASS_ChannelGetPosition", channel));
}

int Player::LengthMs()
{
    return BytesToMs(channel, theApp->bass.ChannelBytes("BASS_ChannelGetLength", channel));
}

// A negative place is refused by the library's conversion, and no stream (0) by the seek.
bool Player::SeekMs(int ms)
{
    ULONGLONG bytes = theApp->bass.ChannelSeconds2Bytes(channel, ms / 1000.0);
    if (bytes == ~(ULONGLONG)0)
        return false;
    return theApp->bass.ChannelSetPosition(channel, bytes, 0) != 0;
}
