// Placeholder translation unit until the reader lands.
