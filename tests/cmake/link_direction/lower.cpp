// A lower area's object that calls into a later area through a declaration of its own, with no
// include the include check could see: only the link-direction check can tell.
int laterAreaValue();

// Both areas hold a copy of an inline function they use: each copy is its user's own.
inline int sharedHelper(int value) { return value * 2; }

int lowerAreaValue(int value) { return sharedHelper(value) + laterAreaValue(); }
