-- Text macros of the demo scripts. A line that calls one of them is replaced by the macro's body
-- (one line, so error line numbers stay those of the file). Parameters are written !name.
function Inc(var)
    !var = !var + 1
endf
function Clamp(var, lo, hi)
    if !var < !lo then !var = !lo elseif !var > !hi then !var = !hi end
endf
function Wrap(var, period)
    if !var >= !period then !var = !var - !period end
endf
