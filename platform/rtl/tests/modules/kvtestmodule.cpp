// A small module for the loader's tests.
extern "C" int KvTestAnswer() {
    return 42;
}
