"""Each way the program ends, with each of the two questions open, in a process of its own:
the program ends once per process."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qvpeers  # noqa: E402

cases = qvpeers.Cases(qvpeers.driver_args())
for question in ("filter", "prune"):
    for end in ("exit", "session"):
        cases.run("%s question, %s" % (question, end), "QuestionAtProgramEnd.*", QV_QUESTION=question, QV_END=end)
sys.exit(cases.finish("program-end"))
