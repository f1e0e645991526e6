// KEYSTUFF.COM, a test helper: puts the keys of its command line into the
// BIOS keyboard buffer (which holds 15), then ends, so that a program started
// next finds them typed ahead at the console. ^X stands for Ctrl-X: ^M is
// Enter, ^[ is ESC, ^C is Ctrl-C.
//	KEYSTUFF hello^MY^M
// With nothing to type it tells whether the speaker is on instead: its exit
// status is the two speaker bits of port 61h (0 when silent).

	.code16
	.section .text.start, "ax"
	.globl	_start
_start:
	cld
	movw	$0x81, %si
	movzbw	0x80, %cx		// length of the command tail
	jcxz	speaker
	cmpb	$' ', (%si)		// the blank after the program's name
	jne	next
	incw	%si
	decw	%cx
	jcxz	speaker
next:
	jcxz	done
	lodsb
	decw	%cx
	cmpb	$'^', %al
	jne	stuff
	jcxz	done
	lodsb
	decw	%cx
	andb	$0x1f, %al
stuff:
	pushw	%cx
	movb	%al, %cl
	xorb	%ch, %ch		// no scan code: DOS hands programs the character
	movb	$0x05, %ah
	int	$0x16
	popw	%cx
	jmp	next
done:
	movw	$0x4c00, %ax
	int	$0x21
speaker:
	inb	$0x61, %al
	andb	$3, %al
	movb	$0x4c, %ah
	int	$0x21
