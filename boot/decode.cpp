#include "boot/decode.h"

// The installed decoder is compiled as a part of this file, and the file as a whole program: the
// compiler then drops all that the two routines below do not reach.
#define _LZMA_PROB32
#include <LzmaDec.c>

static_assert(sizeof(CLzmaProb) == sizeof(uint32_t));
static_assert(LZMA_PROPS_SIZE == stream_properties_size);

namespace {

// True when the output is full or the end marker is met.
bool decode_to_end(CLzmaDec& decoder, const uint8_t* input, SizeT input_size) {
    ELzmaStatus status;
    const SRes result = LzmaDec_DecodeToDic(&decoder, decoder.dicBufSize, input, &input_size,
                                            LZMA_FINISH_ANY, &status);
    // The SDK calls an end marker an error unless it leaves the range coder's code at zero,
    // and does not call it an error when the input runs out.
    const bool met_end_marker = decoder.remainLen == kMatchSpecLenStart;
    return met_end_marker || (result == SZ_OK && status != LZMA_STATUS_NEEDS_MORE_INPUT);
}

// Has the decoder set up its table, on opening bytes of our own that are too few for a symbol. Then
// reopens the range coder with a zero as the first byte taken: the SDK refuses any other.
void prime(CLzmaDec& decoder) {
    const uint8_t zeros[RC_INIT_SIZE] = {};
    decode_to_end(decoder, zeros, sizeof zeros);
    decoder.needFlush = True;
    decoder.tempBuf[0] = 0;
    decoder.tempBufSize = 1;
}

}  // namespace

[[gnu::externally_visible]] bool decode_properties(
    volatile DecodeState& decode_state, const uint8_t (&properties)[stream_properties_size]) {
    CLzmaProps decoded;
    if (LzmaProps_Decode(&decoded, properties, sizeof properties) != SZ_OK) {
        return false;
    }
    decode_state.pb = decoded.pb;
    decode_state.lp = decoded.lp;
    decode_state.lc = decoded.lc;
    return true;
}

[[gnu::externally_visible]] bool decode_stream(const volatile DecodeState& decode_state,
                                               const uint8_t* input, uint32_t input_size,
                                               uint8_t* output, uint32_t output_size) {
    CLzmaDec decoder;
    // No dictionary size limits a distance: only the start of the output does.
    decoder.prop = {decode_state.lc, decode_state.lp, decode_state.pb, UINT32_MAX};
    decoder.probs = decode_state.table;
    decoder.dic = output;
    decoder.dicBufSize = output_size;
    LzmaDec_Init(&decoder);
    prime(decoder);
    return input_size != 0 && decode_to_end(decoder, input + 1, input_size - 1);
}
