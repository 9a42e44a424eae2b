// Package store tests: filled in with the store.
