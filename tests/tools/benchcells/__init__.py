"""The cells of bench.py, one module for each kind of thing they measure."""
