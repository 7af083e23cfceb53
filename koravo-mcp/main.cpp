// Entry of the koravo-mcp helper. It serves nothing yet, and says so by its exit status.
int main() { return 1; }
