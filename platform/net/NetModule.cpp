// Placeholder translation unit until the HTTP client lands.
