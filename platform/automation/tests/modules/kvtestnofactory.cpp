// A module that exports no object factory.
extern "C" int KvNothingHere() {
    return 0;
}
