// The program that builds the tests' shared precompiled header (see KvTest.cmake).
int main() {
    return 0;
}
