// Start-up code of PARLIX.COM. DOS loads the image at offset 100h of one
// segment with CS = DS = ES = SS = the program segment prefix, and leaves the
// rest to us: the compiled code is 32-bit code in 16-bit mode (.code16gcc), so
// the stack must be reachable through ESP, and DOS does not clear the BSS.

	.code16gcc
	.section .text.start, "ax"
	.globl	_start
_start:
	movzwl	%sp, %esp		// the compiled code addresses the stack via ESP
	cld
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb

	// Ctrl-C and Ctrl-Break are ignored: DOS would otherwise end the program
	// in the middle of an alarm, with the speaker still sounding. DOS puts
	// its own handler back when the program ends.
	movw	$0x2523, %ax
	movw	$dos_ignore_break, %dx
	int	$0x21

	// A disk error (a drive not ready, a full or write-protected disk) fails
	// the DOS call that met it instead of asking "Abort, Retry, Fail?" at the
	// local console, where nobody may be to answer while a caller waits.
	movw	$0x2524, %ax
	movw	$dos_fail_critical_error, %dx
	int	$0x21

	call	dos_main		// never returns: it ends with INT 21h AH=4Ch

	.globl	dos_ignore_break
dos_ignore_break:
	iretw

	.globl	dos_fail_critical_error
dos_fail_critical_error:
	movb	$3, %al			// 3: fail the call (DOS 3.0 and later)
	iretw

// No executable stack is asked for: the .COM has no such thing, and the
// ELF the linker makes first says so.
	.section .note.GNU-stack,"",@progbits
