#!/usr/bin/env bash
# Makes the audio files the audio library's tests read: tones in every WAV sample format,
# MP3 files from lame (CBR, VBR, MPEG-2, with tags), Ogg Vorbis from oggenc, and WMA, FLAC, AAC
# and Opus from ffmpeg.
#   make-fixtures.sh OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cd "$out"
tone() { sox -q -n -r "$1" -c "$2" -b "$3" $4 "$5" synth "$6" sine "$7" gain -6; }

# WAV: one second each unless noted.
tone 44100 2 16 "-e signed-integer" pcm16.wav 1 440
tone 22050 1 8 "-e unsigned-integer" pcm8_mono.wav 1 440
tone 48000 2 24 "-e signed-integer" pcm24.wav 1 440
tone 44100 2 32 "-e signed-integer" pcm32.wav 1 440
tone 44100 2 32 "-e floating-point" float32.wav 1 440
tone 44100 1 64 "-e floating-point" float64_mono.wav 0.5 440
# 5.1 with a tone of its own on each channel (FL FR FC LFE BL BR), so a channel mix-up shows.
sox -q -n -r 48000 -c 6 -b 16 -e signed-integer surround6.wav synth 0.5 sine 300 sine 400 sine 500 sine 100 sine 600 sine 700 gain -6
tone 96000 2 16 "-e signed-integer" pcm16_96k.wav 0.5 1000
tone 44100 2 16 "-e signed-integer" a440.wav 1 440

# MP3 from a 16-bit source.
tone 44100 2 16 "-e signed-integer" src44.wav 1 660
tone 22050 1 16 "-e signed-integer" src22.wav 1 660
lame --quiet -b 128 src44.wav cbr128.mp3
lame --quiet -V 4 src44.wav vbr.mp3
lame --quiet -b 32 src22.wav mpeg2_mono.mp3
lame --quiet -b 128 --tt "Fixture title" --ta "Kiv" --add-id3v2 --pad-id3v2-size 3000 src44.wav id3v2.mp3
lame --quiet -b 128 --id3v1-only --tt "Fixture" src44.wav id3v1.mp3
lame --quiet -b 128 -t src44.wav noxing.mp3

# Ogg Vorbis.
oggenc --quiet -q 3 -o vorbis.ogg src44.wav
oggenc --quiet -q 3 -o vorbis_mono22.ogg src22.wav
# 7.1 rather than 5.1: the stb_vorbis of libstb-dev decodes libvorbis 5.1 files wrongly.
sox -q -n -r 48000 -c 8 -b 16 -e signed-integer surround8.wav synth 0.5 sine 300 sine 400 sine 500 sine 100 sine 600 sine 700 sine 800 sine 900 gain -6
oggenc --quiet -q 5 -o vorbis8.ogg surround8.wav
rm -f surround8.wav

# WMA (version 2, in ASF) for Media Foundation; one also under a name that says nothing.
wma() { ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" -c:a wmav2 -b:a "$2" "$3"; }
wma a440.wav 128k a440.wma
wma src22.wav 32k mono22.wma
cp a440.wma wma_content.bin
# Vorbis 5.1, which goes to Media Foundation rather than stb_vorbis.
oggenc --quiet -q 5 -o vorbis6.ogg surround6.wav

# FLAC (16 and 24 bit), AAC in MP4 and Ogg Opus, which Media Foundation decodes where the
# system has the codecs. The FLAC ones are lossless copies of a440.wav and pcm24.wav.
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
ff -i a440.wav -c:a flac flac16.flac
ff -i pcm24.wav -c:a flac flac24.flac
ff -i a440.wav -c:a aac -b:a 128k aac.m4a
tone 22050 1 16 "-e signed-integer" src22_880.wav 1 880
ff -i src22_880.wav -c:a aac -b:a 48k aac_mono22.m4a
ff -i a440.wav -c:a libopus -b:a 96k opus.opus
rm -f src22_880.wav

# Exact lengths: sources of an odd frame count (no multiple of any codec's frame), encoded by
# lame and by ffmpeg's libmp3lame (CBR and VBR) and by oggenc, at 44.1 and 48 kHz. The sources
# stay, so a test can compare the decoded sound with them sample by sample.
sox -q -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer exact44.wav synth 30001s sine 660 gain -6
sox -q -r 48000 -n -r 48000 -c 2 -b 16 -e signed-integer exact48.wav synth 31000s sine 550 gain -6
ffmp3() { ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" -c:a libmp3lame "${@:3}" "$2"; }
for r in 44 48; do
  lame --quiet -b 128 exact$r.wav exact${r}_lame_cbr.mp3
  lame --quiet -V 2 exact$r.wav exact${r}_lame_vbr.mp3
  ffmp3 exact$r.wav exact${r}_ffmpeg_cbr.mp3 -b:a 128k
  ffmp3 exact$r.wav exact${r}_ffmpeg_vbr.mp3 -q:a 4
  oggenc --quiet -q 3 -o exact$r.ogg exact$r.wav
done
# Twenty seconds of a sweep (no stretch of it repeats another), for seeks far into a file.
sox -q -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer sweep44.wav synth 20 sine 200-4000 gain -6
lame --quiet -b 128 sweep44.wav sweep44_cbr.mp3
lame --quiet -V 2 sweep44.wav sweep44_vbr.mp3
lame --quiet -t -V 2 sweep44.wav sweep44_vbr_noxing.mp3
oggenc --quiet -q 3 -o sweep44.ogg sweep44.wav
# VBR without a Xing table, whose length only an index of its frames tells.
lame --quiet -t -V 2 exact44.wav exact44_lame_vbr_noxing.mp3
ff -i exact44.wav -c:a flac exact44.flac
# Media Foundation's formats seek by a jump and a decode forward: FLAC, WMA, Opus and AAC long
# enough for that, and five minutes of a slow sweep in AAC (mono, so a full decode fits the test's memory).
ff -i sweep44.wav -c:a flac sweep44.flac
ff -i sweep44.wav -c:a wmav2 -b:a 128k sweep44.wma
ff -i sweep44.wav -c:a libopus -b:a 96k sweep48.opus
sox -q -r 44100 -n -r 44100 -c 1 -b 16 -e signed-integer sweep_long.wav synth 300 sine 100-5000 gain -6
ff -i sweep_long.wav -c:a aac -b:a 96k sweep_long.m4a
rm -f sweep_long.wav
# Ogg streams of several pages whose granule positions start elsewhere: 1000 frames before the
# first page's end (those frames are dropped), at 0 (the whole first page is), later (nothing
# is), later by 2^32 - 1000 (the low 32 bits alone would say 1000 before), and at -1000
# (malformed). The plucked strings make the encoder mix short blocks with long ones; one copy
# is laid out on new pages so that the first ends on a long block before a short one.
sox -q -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer start44.wav synth 88201s sine 660 gain -6
sox -q -r 48000 -n -r 48000 -c 2 -b 16 -e signed-integer start48.wav synth 24000s pluck 220 repeat 3 gain -6
oggenc --quiet -q 3 -o start44.ogg start44.wav
oggenc --quiet -q 3 -o start48.ogg start48.wav
granules() { python3 "$here/shift-granules.py" "$@"; }
granules start44.ogg start44_trim1000.ogg -1000
granules start48.ogg start48_trim1000.ogg -1000
granules start48.ogg start48_trim1000_long_short.ogg -1000 --long-short
granules start44.ogg start44_trim_page.ogg =0
granules start44.ogg start44_later.ogg 441000
granules start44.ogg start44_later_wrap.ogg 4294966296
granules start44.ogg start44_negative.ogg =-1000

rm -f src44.wav src22.wav
touch stamp
