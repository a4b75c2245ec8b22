# The fuzz targets, fuzz/fuzz_NAME.cpp, one per reader of outside bytes, and the
# libraries they link: built for libFuzzer in the fuzz preset (fuzz/), and with a
# plain replay driver for the regression inputs in every test build (tests/).
set(TARROW_FUZZ_TARGETS bank decompress bin2mid mid2bin sysex song manifest)
set(TARROW_FUZZ_LIBRARIES tarrow_import tarrow_bank tarrow_codec tarrow_song tarrow_views tarrow_sequence tarrow_modpack
    tarrow_reference)
