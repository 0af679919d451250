#!/usr/bin/env bash
# Makes the files the tag reader's tests read: tagged with real taggers and encoders (lame,
# id3v2, eyeD3, mid3v2 and mutagen, oggenc and vorbiscomment, opusenc, flac and metaflac,
# ffmpeg and AtomicParsley), from sources of a known frame count, plus the crafted files of
# crafted.py (ID3 layouts no Debian tagger writes, and hostile files).
#   make-fixtures.sh OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
py=${KIV_PYTHON:-/usr/bin/python3}  # Debian's, which has python3-mutagen
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
src() { sox -q -r "$1" -n -r "$1" -c 2 -b 16 -e signed-integer "$3" synth "$2"s sine 660 gain -6; }

# Sources of odd frame counts (no multiple of any codec's frame), and one of whole WMA frames.
src 44100 30001 src44.wav
src 48000 31000 src48.wav
src 44100 30720 src44_wmaframes.wav

# MP3 from lame: its own ID3v2.3 tag, CBR and VBR with the LAME header, ID3v1 and v1.1 only,
# and CBR without any info frame.
lame --quiet -b 128 --tt "Lame Title" --ta "Lame Artist" --tl "Lame Album" --ty 2003 --tn 3/12 --add-id3v2 \
  src44.wav lame_cbr.mp3
lame --quiet -V 2 --tt "Lame VBR" --ta "Lame Artist" --add-id3v2 src44.wav lame_vbr.mp3
lame --quiet -b 160 src48.wav lame_cbr48.mp3
lame --quiet -V 4 src48.wav lame_vbr48.mp3
lame --quiet -b 128 --id3v1-only --tt "Version One" --ta "V1 Artist" --tl "V1 Album" --ty 1999 src44.wav id3v1.mp3
lame --quiet -b 128 --id3v1-only --tt "Version One One" --tn 7 src44.wav id3v11.mp3
lame --quiet -b 128 -t src44.wav noinfo_cbr.mp3
"$py" "$here/crafted.py" frames noinfo_cbr.mp3 >noinfo_cbr.frames
lame --quiet -b 128 src44.wav plain.mp3

# ID3v2 by the taggers, each text encoding: id3v2 (2.3, Latin-1), mid3v2 (2.4, UTF-8), eyeD3
# (2.3 UTF-16 with a byte-order mark, 2.4 UTF-16BE).
cp plain.mp3 id3v2_latin1.mp3
id3v2 -2 -t "Caf$(printf '\xe9') Latin" -a "Artist L" -A "Album L" -y 2001 -T 5/9 --TPE2 "Band L" id3v2_latin1.mp3
cp plain.mp3 mid3v2_utf8.mp3
mid3v2 -t "タイトル UTF-8" -a "アーティスト" -A "アルバム" -y 2004-05-06 -T 11 --TPE2 "バンド" mid3v2_utf8.mp3
cp plain.mp3 eyed3_utf16.mp3
eyeD3 --quiet --to-v2.3 --encoding utf16 -t "Ünïcödé 𝄞 clef" -a "UTF16 Artist" -A "UTF16 Album" -n 2 -N 10 \
  eyed3_utf16.mp3 >/dev/null
cp plain.mp3 eyed3_utf16be.mp3
eyeD3 --quiet --to-v2.4 --encoding utf16-be -t "Big Endian Ω" -a "BE Artist" -A "BE Album" -b "BE Band" -n 4 -Y 2010 \
  eyed3_utf16be.mp3 >/dev/null
# Shift-JIS bytes in a frame that says Latin-1, as Japanese taggers wrote them: ID3v2 and ID3v1.
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t SHIFT_JIS; }
cp plain.mp3 sjis_v2.mp3
id3v2 -2 -t "$(sjis "日本語のタイトル")" -a "$(sjis "歌手")" -A "$(sjis "ｱﾙﾊﾞﾑ")" sjis_v2.mp3
cp plain.mp3 sjis_v1.mp3
id3v2 -1 -t "$(sjis "題名")" -a "$(sjis "歌手名")" sjis_v1.mp3
# APEv2 (mutagen, which drops the ID3v1 tag) and ID3v1 after it (id3v2): the APE items rank first.
cp id3v1.mp3 ape.mp3
"$py" -c 'import sys, mutagen.apev2 as a
t = a.APEv2(); t["Title"] = "APE Title"; t["Artist"] = "APE Artist"; t["Album Artist"] = "APE Band"; t["Track"] = "8/10"
t["Cover Art (Front)"] = a.APEValue(b"cover.jpg\0" + b"\xff" * 70000, a.BINARY); t.save(sys.argv[1])' ape.mp3
id3v2 -1 -t "V1 Loses" -A "V1 Album" ape.mp3

# Ogg Vorbis: oggenc's comments, and a comment header of several pages with the title after a
# long comment (vorbiscomment).
oggenc --quiet -q 3 -t "Vorbis Title" -a "Vorbis Artist" -l "Vorbis Album" -d 2005 -N 6 \
  -c "ALBUMARTIST=Vorbis Band" -o vorbis.ogg src44.wav
oggenc --quiet -q 3 -o vorbis48.ogg src48.wav
cp vorbis48.ogg vorbis_pages.ogg
{ printf 'COMMENT='; head -c 150000 /dev/zero | tr '\0' 'x'; printf '\ntitle=Spanning Pages\nARTIST=Page Artist\n'; } >comments.txt
vorbiscomment -w -c comments.txt vorbis_pages.ogg
rm -f comments.txt
# Streams whose granule positions do not start at 0: cut from a longer one (starting 10 s in)
# and trimmed at the start by 1000 frames; three seconds, so that they span many pages.
src 44100 132301 src44_3s.wav
oggenc --quiet -q 3 -o vorbis_3s.ogg src44_3s.wav
python3 "$here/../bass/shift-granules.py" vorbis_3s.ogg vorbis_later.ogg 441000
python3 "$here/../bass/shift-granules.py" vorbis_3s.ogg vorbis_trim.ogg -1000
rm -f vorbis_3s.ogg
# Ogg Opus from opusenc (48 kHz inside, whatever the source).
opusenc --quiet --title "Opus Title" --artist "Opus Artist" --album "Opus Album" --date 2012 \
  --comment TRACKNUMBER=9 --comment "ALBUMARTIST=Opus Band" src44.wav opus.opus
opusenc --quiet src48.wav opus48.opus

# FLAC from flac and metaflac, with a picture block before the comments.
flac --silent -f -T "TITLE=Flac Title" -T "ARTIST=Flac Artist" -T "ALBUM=Flac Album" -T "DATE=1987-01-02" \
  -T "TRACKNUMBER=12" -o flac.flac src44.wav
head -c 200000 /dev/urandom >cover.bin
flac --silent -f -o flac_picture.flac src48.wav
metaflac --import-picture-from="3|image/jpeg||640x640x24|cover.bin" flac_picture.flac
metaflac --set-tag="TITLE=After Picture" --set-tag="ALBUM ARTIST=Flac Band" flac_picture.flac
rm -f cover.bin

# M4A (AAC) from ffmpeg's -metadata and from AtomicParsley.
ff -i src44.wav -c:a aac -b:a 128k -metadata title="M4A Title" -metadata artist="M4A Artist" \
  -metadata album="M4A Album" -metadata album_artist="M4A Band" -metadata track=4/7 -metadata date=2015 ffmpeg.m4a
ff -i src48.wav -c:a aac -b:a 128k atomic.m4a
AtomicParsley atomic.m4a --title "Atomic Title" --artist "Atomic Artist" --album "Atomic Album" \
  --albumArtist "Atomic Band" --tracknum 2/3 --year 2020 --overWrite >/dev/null

# WMA (ASF) from ffmpeg: title and author in Content Description, the rest in Extended Content.
wmameta=(-metadata title="WMA Title" -metadata artist="WMA Artist" -metadata album="WMA Album"
         -metadata album_artist="WMA Band" -metadata track=10 -metadata WM/Year=2018)
ff -i src44_wmaframes.wav -c:a wmav2 -b:a 128k "${wmameta[@]}" wma.wma
ff -i src44.wav -c:a wmav2 -b:a 128k wma_odd.wma

# WAV: LIST/INFO from ffmpeg, and an ID3v2 chunk from mutagen.
ff -i src44.wav -c:a pcm_s16le -metadata title="Wave Title" -metadata artist="Wave Artist" \
  -metadata album="Wave Album" -metadata date=1995 -metadata track=1 wav_info.wav
cp src48.wav wav_id3.wav
"$py" -c 'import sys, mutagen.wave as w, mutagen.id3 as i
f = w.WAVE(sys.argv[1]); f.add_tags(); f.tags.add(i.TIT2(encoding=3, text="ID3 In Wave")); f.tags.add(i.TPE1(encoding=1, text="Chunk Artist")); f.save()' wav_id3.wav

"$py" "$here/crafted.py" make plain.mp3 .
touch stamp
