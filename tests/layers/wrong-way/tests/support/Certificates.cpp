// A fixture of the tests.
