// The first routine of the release link's order (cmake/library.cmake). It starts on a page, so the routines that
// cmake/hot_code.txt lays after it fall in the instruction cache's sets that their list was written for. Where the
// code began wherever the tables before it ended, a symbol more anywhere could move every listed routine by a line
// against the runtime's code, and an undone line's routines then met nine in a set of eight.
extern "C" __attribute__((aligned(4096), visibility("hidden"))) void kodb_hot_code_start() {}
