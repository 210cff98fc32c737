"""The whole Windows exit code of a program started through wine-run.

A Unix exit status keeps only 8 bits, so wine-run's launcher ends with 255 for a larger code; a
test that checks the program's own codes (1603, 1610, ...) names a file the launcher writes the
whole code into."""
import os


class ExitCodeFile:
    def __init__(self, folder, name="exit-code.txt"):
        self.path = os.path.join(folder, name)

    def environment(self):
        """The variable that names the file; a code left from an earlier run is removed first."""
        if os.path.exists(self.path):
            os.remove(self.path)
        return {"KV_WINRUN_EXIT_CODE_FILE": self.path}

    def code(self, status):
        """The whole code of the run that ended with the given Unix status (the status itself when
        the launcher wrote nothing: it could not start the program)."""
        try:
            with open(self.path) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            # Said in the test's output: a status that did not come from the program is told apart.
            print("(no exit code file from wine-run's launcher; Unix exit status %s)" % status)
            return status
