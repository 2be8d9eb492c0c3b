# From a kernel to a boot image, top to bottom; then the ways to run it.

SHELL := bash
.SHELLFLAGS := -euo pipefail -c
MAKEFLAGS += --no-builtin-rules --no-print-directory
.DEFAULT_GOAL := image
.ONESHELL:
.SILENT:
.DELETE_ON_ERROR:
.PHONY: help packages image run test bench test-linux check-format format clean

define help
make image [KERNEL=file] [OUT=file]   form a boot image (default: the demo kernel, build/boot.elf)
make image STREAM=file [OUT=file]     the same from a ready LZMA-alone stream
make run [KERNEL=file]                form the image and boot it on the emulated board
make test                             run the tests
make test-linux                       build a Linux kernel and boot it to its init under QEMU
make bench                            print the figures for speed and size
make check-format                     check the layout of the sources; `make format` mends it
make clean                            remove build/
endef

help:
	: $(info $(help))

# ---- The user's files ----------------------------------------------------------------------------
# Their names reach a recipe only through its environment, so neither make nor a shell reads them.

given = $(filter-out undefined,$(origin $1))
ifneq ($(and $(call given,KERNEL),$(call given,STREAM)),)
$(error name either KERNEL or STREAM, not both)
endif

input := $(if $(call given,STREAM),STREAM,$(if $(call given,KERNEL),KERNEL))
demo_kernel := $(if $(input),,build/demo/kernel.bin)

export INPUT_FILE := $(if $(input),$(value $(input)),$(demo_kernel))
export OUTPUT_FILE := $(if $(call given,OUT),$(value OUT),build/boot.elf)
unexport KERNEL STREAM OUT
MAKEOVERRIDES :=

# ---- Debian packages -----------------------------------------------------------------------------
# The goals named here install what they miss; any other only says what an image needs.

image_packages := g++ g++-mips-linux-gnu lzma-alone lzma-dev
packages_for_run := $(image_packages) libunicorn-dev
packages_for_test := $(packages_for_run) binutils libgmock-dev libgtest-dev liblzma-dev
packages_for_bench := $(packages_for_run) libc6-mips-cross
packages_for_test-linux := $(image_packages) bc bison flex gcc linux-source-6.1 qemu-system-mips \
                           xz-utils
packages_for_check-format := clang-format
packages_for_format := clang-format
to_install := $(sort $(foreach goal,$(MAKECMDGOALS),$(packages_for_$(goal))))

packages:
	tools/packages $(if $(to_install),install $(to_install),check $(image_packages))

# ---- Code for the board --------------------------------------------------------------------------

CROSS := mips-linux-gnu-
warnings := -Wall -Wextra -Wconversion -Wshadow -Werror
dependencies = -MD -MP -MT $@ -MF $@.d

target_flags := -EB -march=mips32r2 -mtune=24kc -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0 \
                -ffreestanding -nostdinc -iwithprefix include -I. $(warnings) \
                -Wa,--fatal-warnings,-no-pad-sections
# No jump or switch tables: the image has no place for constant data but the messages.
target_cxxflags := -std=c++20 -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables \
                   -fno-stack-protector -fno-jump-tables -fno-tree-switch-conversion \
                   -mno-check-zero-division
optimise := -Os

# Nearly all of a boot's time is the decoder's. `make bench` shows what these flags are worth.
build/mips/boot/decode.o: optimise := -O2 -fno-schedule-insns -frename-registers \
                                      -fno-inline-functions -fno-tree-ch
build/mips/boot/decode.o: target_cxxflags += -fwhole-program -Iboot/sdk -isystem /usr/include/lzma

build/mips/%.o: %.cpp Makefile | packages
	mkdir -p $(@D)
	$(CROSS)g++ $(target_flags) $(target_cxxflags) $(optimise) $(dependencies) -c $< -o $@

build/mips/%.o: %.S Makefile | packages
	mkdir -p $(@D)
	$(CROSS)g++ $(target_flags) $(dependencies) -c $< -o $@

build/mips/%.ld: %.ld Makefile | packages
	mkdir -p $(@D)
	$(CROSS)g++ -E -P -undef -nostdinc -I. $(dependencies) -x c $< -o $@

mips_objects = $(patsubst %,build/mips/%.o,$(basename $(sort $(wildcard $1))))
console := $(call mips_objects,console/*.cpp)
loader := build/mips/start/loader.ld $(call mips_objects,start/startup.S boot/*.cpp) $(console)

# $(call link,linker script and objects,ELF file,flat binary)
define link
$(CROSS)ld -EB --fatal-warnings --orphan-handling=error -T $1 -o $2
$(CROSS)objcopy -O binary -j .image $2 $3
endef

# $(call link_loader,directory): from its stream.lzma to its loader.elf and loader.bin.
define link_loader
$(CROSS)g++ $(target_flags) -DSTREAM_FILE=\"$1/stream.lzma\" -c start/stream.S -o $1/stream.o
$(call link,$(loader) $1/stream.o,$1/loader.elf,$1/loader.bin)
endef

build/demo/kernel.bin: build/mips/tests/demo/kernel.ld build/mips/tests/demo/kernel.o $(console)
	mkdir -p $(@D)
	$(call link,$^,$(@:.bin=.elf),$@)

# ---- Programs for the host -----------------------------------------------------------------------

# Not CXX, which often names a cross compiler.
HOSTCXX ?= g++

build/host/%.o: %.cpp Makefile | packages
	mkdir -p $(@D)
	$(HOSTCXX) -std=c++20 -O2 -I. $(warnings) $(dependencies) -c $< -o $@

host_objects = $(patsubst %.cpp,build/host/%.o,$(sort $(wildcard $1)))
board := $(call host_objects,emulator/board.cpp image/files.cpp)
test_board := $(board) $(call host_objects,tests/support/shell.cpp)

build/imagetool: $(call host_objects,image/*.cpp)
build/board: $(board) $(call host_objects,emulator/main.cpp)
build/benchmark: $(test_board) $(call host_objects,tests/bench/*.cpp)
build/run-tests: $(test_board) $(call host_objects,tests/*.cpp tests/support/*.cpp)

build/board build/benchmark: libraries := -lunicorn
build/run-tests: libraries := -lunicorn -llzma -lgmock -lgtest_main -lgtest -pthread

build/imagetool build/board build/benchmark build/run-tests:
	$(HOSTCXX) $^ $(libraries) -o $@

# ---- The boot image ------------------------------------------------------------------------------
# Formed anew every time, in a directory of its own: nothing of an earlier kernel can get in.
# build/loader.elf keeps the symbols of the last one, for a debugger and for the tests.

image_parts := $(loader) build/imagetool

image: $(image_parts) $(demo_kernel)
	if [[ $$INPUT_FILE -ef $$OUTPUT_FILE ]]; then
	    echo "error: the image would replace its own input '$$INPUT_FILE'" >&2
	    exit 1
	fi
	# By name, since a first build has no such file yet.
	if [[ $$(realpath -q -- "$$OUTPUT_FILE") == "$$(realpath build/loader.elf)" ]]; then
	    echo "error: the build keeps the loader's symbols in '$$OUTPUT_FILE'; name another OUT" >&2
	    exit 1
	fi
	work=$$(mktemp -d build/forming.XXXXXX)
	trap 'rm -rf $$work' EXIT
ifeq ($(input),STREAM)
	build/imagetool take-stream "$$INPUT_FILE" $$work/stream.lzma
else
	build/imagetool take-kernel "$$INPUT_FILE" $$work/kernel.bin
	lzma_alone e $$work/kernel.bin $$work/stream.lzma -lc1 -lp2 -pb2 -d23 &>$$work/log ||
	    { echo "error: lzma_alone failed: $$(tail -n 1 $$work/log)" >&2; exit 1; }
endif
	$(call link_loader,$$work)
	build/imagetool wrap $$work/loader.bin $$work/stream.lzma "$$OUTPUT_FILE" \
	    "$(if $(demo_kernel),the demo kernel,$$INPUT_FILE)"
	mv $$work/loader.elf build/loader.elf

# ---- Running it ----------------------------------------------------------------------------------

run: image build/board
	build/board $(if $(demo_kernel),--run-kernel) "$$OUTPUT_FILE"

test: build/run-tests build/board build/demo/kernel.bin build/short-stream/loader.bin $(image_parts)
	build/run-tests

# A stream one byte short of a header. `make image` refuses it, and the loader has to as well.
build/short-stream/loader.bin: $(loader) start/stream.S
	mkdir -p $(@D)
	printf '\x6d\0\0\x80\0\x01\0\0\0\0\0\0' >$(@D)/stream.lzma
	$(call link_loader,$(@D))

bench_payload := /usr/mips-linux-gnu/lib/libc.so.6

bench: build/benchmark $(image_parts)
	$(MAKE) image KERNEL=$(bench_payload) OUT=build/bench.elf
	build/benchmark build/bench.elf $(bench_payload)

test-linux: build/linux/kernel.bin build/linux/first_stage.elf $(image_parts)
	$(MAKE) image KERNEL=build/linux/kernel.bin OUT=build/linux/boot.elf
	tests/linux/boot build/linux

build/linux/kernel.bin: tests/linux/build-kernel tests/linux/kernel.config tests/linux/init.cpp \
                        boot/memory_map.h | packages
	CROSS_COMPILE=$(CROSS) tests/linux/build-kernel $(@D) \
	    $$($(CROSS)cpp -P -imacros boot/memory_map.h <<<LOAD_ADDRESS)

build/linux/first_stage.elf: build/mips/tests/linux/first_stage.ld \
                             build/mips/tests/linux/first_stage.o
	mkdir -p $(@D)
	$(CROSS)ld -EB --fatal-warnings -T $^ -o $@

# ---- Housekeeping --------------------------------------------------------------------------------

cxx_sources = $(shell find boot console emulator image tests -name '*.cpp' -o -name '*.h')

check-format: | packages
	clang-format --dry-run --Werror $(cxx_sources)

format: | packages
	clang-format -i $(cxx_sources)

clean:
	rm -rf build

-include $(shell find build/mips build/host -name '*.d' 2>/dev/null)
