#!/usr/bin/env bash
# The layering check, in two halves.
#
# The order: the layer diagram in doc/architecture.md (its fenced block
# ```layers, a line a layer, highest first: "core -> store link render text")
# must say exactly what the layers' CMakeLists.txt files link: for each layer
# folder, the korvane_* targets its target_link_libraries calls name, mapped
# to the layers whose folders declare them. A layer may link only layers below
# it in the diagram. The build then enforces the order, since each layer sees
# only the include/ folders of what it links.
#
# The seam: no header outside the platform folders includes an
# operating-system header. The Windows window (ui/win32/) is written on the
# system's own API, as the Qt window is on Qt.
set -euo pipefail
cd "$(dirname "$0")/.."

diagram_file=doc/architecture.md
layer_folders=(platform text render link store core board ui)
failed=

# --- The diagram: "LAYER [-> LOWER...]" lines inside ```layers ... ```.
declare -A said=() position=()
order=()
if [ ! -f "$diagram_file" ]; then
  echo "The layer diagram's file $diagram_file is missing." >&2
  exit 1
fi
in_block=
line_number=0
while IFS= read -r line || [ -n "$line" ]; do
  line_number=$((line_number + 1))
  if [ -z "$in_block" ]; then
    [[ $line =~ ^\`\`\`layers[[:space:]]*$ ]] && in_block=1
    continue
  fi
  [[ $line =~ ^\`\`\` ]] && { in_block=closed; break; }
  line=${line%%#*}
  read -r -a words <<<"$line"
  ((${#words[@]})) || continue
  layer=${words[0]}
  lower=("${words[@]:1}")
  [ "${lower[0]:-}" != "->" ] || lower=("${lower[@]:1}")
  if [ -n "${position[$layer]:-}" ]; then
    echo "$diagram_file:$line_number: the layer $layer has a second line in the diagram." >&2
    exit 1
  fi
  position[$layer]=${#order[@]}
  order+=("$layer")
  said[$layer]=$(printf '%s\n' "${lower[@]}" | sort -u | tr '\n' ' ')
done <"$diagram_file"
if [ "$in_block" != closed ] || ((${#order[@]} == 0)); then
  echo "$diagram_file holds no layer diagram (a fenced block \`\`\`layers, closed by \`\`\`)." >&2
  exit 1
fi

for folder in "${layer_folders[@]}"; do
  [ -n "${position[$folder]:-}" ] || {
    echo "The layer diagram ($diagram_file) has no line for the layer $folder/." >&2
    failed=1
  }
done
for layer in "${order[@]}"; do
  [[ " ${layer_folders[*]} " == *" $layer "* ]] || {
    echo "The layer diagram ($diagram_file) names $layer, which is no layer folder (${layer_folders[*]})." >&2
    failed=1
  }
  for lower in ${said[$layer]}; do
    if [ -z "${position[$lower]:-}" ]; then
      echo "The layer diagram ($diagram_file) has $layer link $lower, which has no line of its own." >&2
      failed=1
    elif ((position[$lower] <= position[$layer])); then
      echo "The layer diagram ($diagram_file) has $layer link $lower, which is not below it." >&2
      failed=1
    fi
  done
done

# --- The build: each layer folder's add_library/add_executable and
# target_link_libraries calls, comments dropped and calls joined onto one line.
cmake_calls() {
  awk '
    { sub(/#.*/, ""); text = text " " $0 }
    END {
      lower = tolower(text)
      while (match(lower, /(add_library|add_executable|target_link_libraries)[ \t]*\([^)]*\)/)) {
        call = substr(text, RSTART, RLENGTH)
        name = substr(lower, RSTART, RLENGTH)
        sub(/[ \t]*\(.*/, "", name)
        sub(/^[^(]*\(/, "", call)
        sub(/\)$/, "", call)
        print name, call
        text = substr(text, RSTART + RLENGTH)
        lower = substr(lower, RSTART + RLENGTH)
      }
    }' "$1"
}

declare -A owner=() linked=() where=()
links=()
for folder in "${layer_folders[@]}"; do
  while IFS= read -r file; do
    while read -r command target rest; do
      case $command in
        add_library | add_executable) owner[$target]=$folder ;;
        target_link_libraries) links+=("$folder $file $target $rest") ;;
      esac
    done < <(cmake_calls "$file")
  done < <(git ls-files --cached --others --exclude-standard "$folder/CMakeLists.txt" "$folder/*/CMakeLists.txt")
done
for entry in "${links[@]}"; do
  read -r folder file target items <<<"$entry"
  for item in $items; do
    [[ $item == korvane_* ]] || continue
    if [ -z "${owner[$item]:-}" ]; then
      echo "$file: $target links $item, which no layer folder declares." >&2
      failed=1
      continue
    fi
    lower=${owner[$item]}
    [ "$lower" != "$folder" ] || continue
    linked[$folder]+="$lower "
    where[$folder:$lower]=${where[$folder:$lower]:-$file}
  done
done

# --- The two compared, a line for each difference.
for folder in "${layer_folders[@]}"; do
  [ -n "${position[$folder]:-}" ] || continue
  read -r -a built_links <<<"${linked[$folder]:-}"
  built=$(printf '%s\n' "${built_links[@]}" | sort -u | tr '\n' ' ')
  for lower in $built; do
    [[ " ${said[$folder]} " == *" $lower "* ]] || {
      echo "$folder links $lower (${where[$folder:$lower]}), which the layer diagram ($diagram_file) does not give it." >&2
      failed=1
    }
  done
  for lower in ${said[$folder]}; do
    [[ " $built " == *" $lower "* ]] || {
      echo "The layer diagram ($diagram_file) has $folder link $lower, which $folder/'s CMakeLists.txt does not." >&2
      failed=1
    }
  done
done
if [ -n "$failed" ]; then
  echo "The layer diagram and the build's target_link_libraries differ: mend the one that is wrong." >&2
  exit 1
fi
echo "The layer diagram in $diagram_file is what the layers' CMakeLists.txt files link."

pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(termios|unistd|fcntl|iconv|windows|pty|poll|spawn|dirent)\.h>|^[[:space:]]*#[[:space:]]*include[[:space:]]*<sys/'
found=$(git ls-files '*.h' ':!platform/posix/' ':!platform/win32/' ':!ui/win32/' | xargs grep -n -E "$pattern" || true)
if [ -n "$found" ]; then
  echo "Operating-system headers outside platform/posix/ and platform/win32/:" >&2
  echo "$found" >&2
  exit 1
fi
echo "No header outside platform/posix/ and platform/win32/ includes an operating-system header."
