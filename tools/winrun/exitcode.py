"""The whole Windows exit code of a program started through wine-run.

A Unix exit status keeps only 8 bits, so wine-run's launcher ends with 255 for a larger code; a
test that checks the program's own codes (1603, 1610, ...) names a file the launcher writes the
whole code into. wine-run's error output goes to a file beside it, so that a run that did not end
the program's way (the launcher or Wine could not start it) shows why in the test's output."""
import os


class ExitCodeFile:
    def __init__(self, folder, name="exit-code.txt"):
        self.path = os.path.join(folder, name)
        self.errors_path = self.path + ".stderr"

    def environment(self):
        """The variable that names the file; a code left from an earlier run is removed first."""
        if os.path.exists(self.path):
            os.remove(self.path)
        return {"KV_WINRUN_EXIT_CODE_FILE": self.path}

    def stderr(self):
        """A file for wine-run's error output (pass as stderr=); the caller closes it."""
        return open(self.errors_path, "wb")

    def errors(self):
        try:
            with open(self.errors_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def code(self, status):
        """The whole code of the run that ended with the given Unix status (the status itself when
        the launcher wrote nothing: it could not start the program)."""
        try:
            with open(self.path) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            # Said in the test's output: a status that did not come from the program is told apart.
            print("(no exit code file from wine-run's launcher; Unix exit status %s)" % status)
            errors = self.errors().strip()
            if errors:
                print("wine-run's error output (last 40 lines):\n" + "\n".join(errors.splitlines()[-40:]))
            return status
