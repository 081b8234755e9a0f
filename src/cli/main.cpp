// Placeholder until the command-line runner is written.
int main() { return 64; }
