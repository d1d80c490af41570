#!/bin/sh
# cf.com's linker script must refuse a program with static constructors,
# which nothing in a .COM file would run, and link one without them.
# usage: link_check.sh CXX LINK_SCRIPT START_OBJECT SCRATCH_DIR
set -u
cxx=$1 script=$2 start=$3 dir=$4
mkdir -p "$dir"
flags="-std=c++20 -m16 -march=i386 -ffreestanding -nostdlib -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -Os"

cat > "$dir/plain.cpp" <<'SRC'
int counter = 3;
extern "C" void dos_main() { ++counter; }
SRC
cat > "$dir/constructed.cpp" <<'SRC'
int next_value();
int counter = next_value();
extern "C" void dos_main() { ++counter; }
int next_value() { static int n; return ++n; }
SRC

for name in plain constructed; do
  $cxx $flags -c "$dir/$name.cpp" -o "$dir/$name.o" || { echo "cannot compile $name.cpp"; exit 1; }
done
ld -m elf_i386 -T "$script" -o "$dir/plain.com" "$start" "$dir/plain.o" || { echo "a program without constructors did not link"; exit 1; }
if ld -m elf_i386 -T "$script" -o "$dir/constructed.com" "$start" "$dir/constructed.o" 2> "$dir/ld.err"; then
  echo "a program with a static constructor linked"; exit 1
fi
grep -q "static constructors" "$dir/ld.err" || { echo "refused for another reason:"; cat "$dir/ld.err"; exit 1; }
echo "refused as it should be: $(cat "$dir/ld.err")"
