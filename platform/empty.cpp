// Keeps the display library linkable before its areas add sources.
