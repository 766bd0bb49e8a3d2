# Sourced by the packing tests: a release folder made as a build by another
# user, at another time, under another umask, would make it.
#   make_folder WHERE UMASK TIME FOLDER NAME...
# makes WHERE/FOLDER with the files in that order, each an hour after the
# one before, and the folder last.
make_folder() {
  local where=$1 mask=$2 time=$3 folder=$4
  shift 4
  (
    umask "$mask"
    mkdir -p "$where/$folder"
    for name in "$@"; do
      mkdir -p "$(dirname "$where/$folder/$name")"
      printf 'the file %s\n' "$name" >"$where/$folder/$name"
      touch -d "@$time" "$where/$folder/$name"
      time=$((time + 3600))
    done
    touch -d "@$time" "$where/$folder"
  )
  # Root can give the files another owner, as a build by another user has.
  if ((EUID == 0)); then chown -hR 65534:65534 "$where"; fi
}
