// The elevated setup tool of the tunnel service. Its modes come later.
int wmain() { return 0; }
