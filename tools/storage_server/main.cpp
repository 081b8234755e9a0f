// Placeholder until the server is written.
int main() { return 1; }
