// A later area's object: its calls into the lower area follow the order.
inline int sharedHelper(int value) { return value * 2; }

int lowerAreaValue(int value);

int laterAreaValue() { return 41; }

int laterAreaSum(int value) { return lowerAreaValue(value) + sharedHelper(value); }
