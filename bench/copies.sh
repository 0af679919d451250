# Sourced by the benches that read many files made by real taggers: bench_copies fills
# DATA/files once with COUNT numbered copies of the files KINDS in FROM, in turn, and leaves
# DATA/stamp-COUNT, so that a later run with the same count reuses them.
#   bench_copies DATA COUNT FROM SEPARATOR KINDS...    (a copy: 00042SEPARATORkind)
bench_copies() {
  local data=$1 count=$2 from=$3 separator=$4 i k
  shift 4
  local kinds=("$@")
  rm -rf "$data/files"
  mkdir -p "$data/files"
  for ((i = 0; i < count; i++)); do
    k=${kinds[i % ${#kinds[@]}]}
    cp "$from/$k" "$data/files/$(printf '%05d' "$i")$separator$k"
  done
  touch "$data/stamp-$count"
}
