// kv-empty: a C++ program that does nothing; the baseline of the host's start.
int main() {
    return 0;
}
