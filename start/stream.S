// The compressed kernel, byte for byte. The build names the file.

        .section .stream, "a"
        .incbin STREAM_FILE
